/*
 * Registers SuggestElm with Qt's meta-type system under its own name.
 */
#include "spectra/SuggestElm.h"

void SuggestElm::registerMetaType()
{
    qRegisterMetaType<SuggestElm>("SuggestElm");
}
