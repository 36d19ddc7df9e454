#pragma once

#include "mainformcontract.h"

// The contract is written in parts, one file per area of the form; these add
// the analysis and options pages to the lists of mainformcontract.cpp.
namespace MainFormContract {

void analysisAndOptionsObjects(QVector<Object> &out);
void analysisAndOptionsLayouts(QVector<LayoutBox> &out);
void analysisAndOptionsStacks(QVector<Stack> &out);
void analysisAndOptionsTexts(QVector<Text> &out);

} // namespace MainFormContract
