#include "maindteditrules.h"

#include "designlimits.h"

// The cells of the table of limits that the check of a loaded project file
// and the station-file export hold to their ranges (designlimits.h): a value
// outside its range is refused when it is written, whatever writes it, so
// that the editor never keeps a value that a project file would not give
// back or that a station file could not carry. The rules of the columns that
// word their own refusals run first; this one words the others.

namespace EditRules {

void installLimitRules(MainDTModel& model)
{
    for (const DesignLimits::LimitedCell& limited : DesignLimits::limitedCells()) {
        const auto itemClass = MainDTModel::ClassT(limited.itemClass);
        model.addEditRule(limited.column, before(classes({itemClass}), [itemClass](MainDTModel& m, MainDTEdit& edit) {
            DesignLimits::Length length;
            length.refreshment = valueOf(edit.item, 35).toBool();
            length.dynamic = valueOf(edit.item, 36).toBool();
            const QString why = DesignLimits::refusal(itemClass, edit.column, edit.valueToRecord, length);
            if (why.isEmpty())
                return MainDTEditRule::Verdict::Record;
            const QString header = MainDTModel::getColumnPropertyData().value(edit.column).toString();
            return refuse(m, edit, MainDTModel::tr("Invalid '%1' entry. ").arg(header) + why);
        }));
    }
}

}  // namespace EditRules
