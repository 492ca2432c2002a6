/*
 * Registers EMPHeader with Qt by name, which queued and string-named signal connections need.
 */
#include "calibration/EMPHeader.h"

void EMPHeader::registerMetaType()
{
    qRegisterMetaType<EMPHeader>("EMPHeader");
}
