#pragma once

#include <QtGlobal>

// The fixed rows of the property panel: label, design column and the flags of
// the value cell, with the child rows of the groups.
namespace SettingsDTRows {

enum class Access { Editable, Fixed, Disabled };

struct Child {
    const char* label;
    int designColumn;
    Access access;
};

struct Row {
    const char* label;
    int designColumn;  // -1 for a pure group row
    Access access;
    const Child* children;
    int childCount;
};

// The 42 rows in order.
const Row* rows();
int rowCount();

}  // namespace SettingsDTRows
