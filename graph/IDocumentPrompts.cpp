#include "IDocumentPrompts.h"

#include <cstdio>

namespace
{

// The answers of a program that shows no windows (a tool, a test of the
// model alone): errors go to the standard error, every choice is refused
// and every question answered with its default, "No".
class UnattendedPrompts : public IDocumentPrompts
{
public:
    void ShowError(const wxString& text) override
    {
        std::fprintf(stderr, "%s\n", static_cast<const char*>(text.utf8_str()));
    }
    int ChooseMediaType(const wxArrayString&) override { return -1; }
    bool AskYesNo(const wxString&) override { return false; }
};

IDocumentPrompts* g_installed = nullptr;

}  // namespace

IDocumentPrompts& IDocumentPrompts::Default()
{
    static UnattendedPrompts unattended;
    return g_installed != nullptr ? *g_installed : unattended;
}

void IDocumentPrompts::SetDefault(IDocumentPrompts* prompts)
{
    g_installed = prompts;
}
