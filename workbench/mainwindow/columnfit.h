#pragma once

class QAbstractItemView;
class QHeaderView;

// The columns of a table follow the texts they are given: when rows come in
// or their cells change, every column of the range that is narrower than its
// header or its shown cells need grows to them. A column never shrinks
// here, so a width the user chose wider stays.
void followColumnTexts(QAbstractItemView* view, QHeaderView* header);

// Every column narrower than its header or its shown cells need grows to
// them now (a table refilled row by row).
void fitColumnTexts(QAbstractItemView* view, QHeaderView* header);
