// A document's name as its window title and the framework's prompts show
// it: readable also when the file's name holds bytes that are not UTF-8.
#include "graph/DrawingDocument.h"
#include "graph/StringConv.h"

#include <gtest/gtest.h>

TEST(DocumentTitle, ANameThatIsNotUtf8IsShownReadably)
{
    DrawingDocument doc;
    doc.SetFilename(WxFromStd("/tmp/graphs/caf\xe9-\xc3\xb6.kvn"), false);
    EXPECT_EQ(wxString::FromUTF8("caf\xef\xbf\xbd-\xc3\xb6.kvn"), doc.GetUserReadableName());
    // The file itself keeps its bytes.
    EXPECT_EQ("/tmp/graphs/caf\xe9-\xc3\xb6.kvn", StdFromWx(doc.GetFilename()));
}
