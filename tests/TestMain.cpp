// The main of every test program but the UI suites' (ui/support/UiTestMain.cpp).
#include <gtest/gtest.h>

#include "support/TestFileFilter.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!sl2test::ApplyTestFileFilter(argc, argv))
        return 2;
    return RUN_ALL_TESTS();
}
