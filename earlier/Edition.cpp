/*
 * Keeps the running edition in one file-level variable: set() writes it and current() reads it.
 */
#include "earlier/Edition.h"

namespace {
Edition::Kind running = Edition::Main;
}

void Edition::set(Kind kind)
{
    running = kind;
}

Edition::Kind Edition::current()
{
    return running;
}
