/*
 * Flattens an item name into one path component: "a/b\c" becomes "a_b_c".
 */
#include "engine/UDestSetContainOptions.h"

std::string TDestSetContainOptions::MakeFileName(const std::string& name) const {
    std::string result = name;
    for (char& c : result)
        if (c == '\\' || c == '/') c = '_';
    return result;
}
