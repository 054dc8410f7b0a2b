// Main of the test programs that need no display: wx base only.
#include "support/kvtest_internal.h"

#include <gtest/gtest.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer init(argc, argv);
    if (!init.IsOk())
        return 2;
    kvtest::InstallAssertHandler();
    return RUN_ALL_TESTS();
}
