#pragma once

#include <QString>

// The texts of the remembered positions of the main window's position list:
// items "[label] x y" and the label that follows a stored one. Plain
// functions; the list itself is the window's combo box.
class RememberedPositions
{
public:
    // "[%1] %2 %3" with the label and the x and y texts as they are.
    static QString itemText(const QString &label, const QString &x, const QString &y);
    // Splits an item into its label (brackets kept) and its position; x and
    // y are base-10 integers, 0 when not an integer.
    static void parseItem(const QString &item, QString &label, int &x, int &y);
    // The label after t: its trailing digits plus 1, zero-padded to their
    // length (P007 -> P008, A9 -> A10); "01" appended when t ends in no
    // digit (pos -> pos01, "" -> 01); digits beyond the int range count 0.
    static QString nextLabel(const QString &t);
};
