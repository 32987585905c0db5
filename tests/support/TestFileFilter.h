// The tests of one folder are linked into one program; ctest runs each source file's
// tests apart, in a process of their own, by naming the file (--sl2_file=test_X.cpp).
#pragma once

namespace sl2test {

// Removes --sl2_file=NAME from the arguments and narrows GoogleTest's filter to the
// tests defined in the file NAME (any folder), within the filter already given.
// Call after InitGoogleTest. Returns false, with a message on stderr, when NAME
// defines no test at all (a renamed file must not pass by running nothing).
bool ApplyTestFileFilter(int& argc, char** argv);

} // namespace sl2test
