// The model asks through the installed prompts and, with none installed,
// answers for itself without a window: errors on the standard error, every
// choice refused and every question answered with its default, "No".
#include "graph/IDocumentPrompts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class Counting : public IDocumentPrompts
{
public:
    void ShowError(const wxString& text) override { asked.push_back(text.utf8_string()); }
    int ChooseMediaType(const wxArrayString&) override { return 1; }
    bool AskYesNo(const wxString&) override { return true; }

    std::vector<std::string> asked;
};

TEST(DefaultPrompts, AnswerWithoutAWindowUntilOthersAreInstalled)
{
    wxArrayString labels;
    labels.Add("AudioPCM16");
    labels.Add("AudioPCM24");

    testing::internal::CaptureStderr();
    IDocumentPrompts::Default().ShowError("KVR_StopQel failed !!");
    EXPECT_EQ("KVR_StopQel failed !!\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(-1, IDocumentPrompts::Default().ChooseMediaType(labels));
    EXPECT_FALSE(IDocumentPrompts::Default().AskYesNo("Replace it?"));

    Counting installed;
    IDocumentPrompts::SetDefault(&installed);
    IDocumentPrompts::Default().ShowError("shown");
    EXPECT_EQ(1, IDocumentPrompts::Default().ChooseMediaType(labels));
    EXPECT_TRUE(IDocumentPrompts::Default().AskYesNo("Replace it?"));
    EXPECT_EQ(std::vector<std::string>{"shown"}, installed.asked);

    IDocumentPrompts::SetDefault(nullptr);
    EXPECT_NE(&installed, &IDocumentPrompts::Default());
    EXPECT_FALSE(IDocumentPrompts::Default().AskYesNo("Replace it?"));
}

}  // namespace
