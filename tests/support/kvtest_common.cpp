// Pieces shared by both test mains: a wx assertion fails the running test.
#include "support/kvtest_internal.h"

#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/string.h>

namespace kvtest
{

static void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                         const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "wx assertion failed in " << func.utf8_str().data() << ": " << cond.utf8_str().data() << " "
        << msg.utf8_str().data();
}

void InstallAssertHandler()
{
    wxSetAssertHandler(FailOnAssert);
}

}  // namespace kvtest
