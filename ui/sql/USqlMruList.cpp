/*
 * Keeps recent files under one fixed key, activating the list before each addition.
 */
#include "ui/sql/USqlMruList.h"

TSqlMruList::TSqlMruList() : FList(Key) {}

void TSqlMruList::AddFile(const std::string& fileName) {
    FList.SetActive(true);
    FList.AddString(fileName);
}
