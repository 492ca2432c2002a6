#include "input/ErrPointsSnapshot.h"

// Copies the list and global use flag in the calling thread.
ErrPointsSnapshot::ErrPointsSnapshot(ErrPoints *list)
    : panelList(list),
      listCopy(list ? std::make_shared<ErrPoints>(*list) : nullptr),
      globalUse(globalErrPoints.use)
{
}
