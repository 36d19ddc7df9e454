#include "maindtmodel.h"

// The rules of the design columns, per group of item classes, register here
// (addEditRule). A column without rules records the edited value as it is.
void MainDTModel::installEditRules()
{
}
