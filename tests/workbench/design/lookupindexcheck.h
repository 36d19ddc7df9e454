#pragma once

#include "maindtmodel.h"

#include <QString>

// Whether the model's lookup index holds what its cells hold now: the index
// equals one made afresh from the tree (no entry left behind by a write, a
// removal or an undo), and every value the cells hold, read here by the
// editor's rules without the model's readers, finds exactly the items that
// hold it. An empty text when it does; otherwise the first difference.
QString lookupIndexDifference(MainDTModel& model);
