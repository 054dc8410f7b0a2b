// The unit library tree: its skeleton, the units of a directory of sample
// units read through a private engine that is released again, reloads,
// silent skips, the drag of a unit's path and the information popup.
#include "shell/CTreeCtrl.h"
#include "shell/NameTables.h"

#include "canvas/Ids.h"
#include "engine/kvr_testctl.h"
#include "support/kvtest.h"
#include "support/kvtest_temp.h"
#include "support/kvtest_toolkit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

namespace fs = std::filesystem;

namespace
{

// Records the drag and the popup instead of running their loops.
class RecordingTree : public CTreeCtrl
{
public:
    RecordingTree(wxWindow* parent)
        : CTreeCtrl(parent, ID_QEL_TREE, wxDefaultPosition, wxSize(300, 400),
                    wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS | wxSUNKEN_BORDER | wxHSCROLL | wxVSCROLL)
    {
    }

    // Each text handed to RunTextDrag, in call order; the drag test clears it before every case so
    // that each case sees only its own drag.
    std::vector<wxString> m_drags;
    struct Popup
    {
        // Taken from menu.GetTitle(); for a unit this is the unit's name, and for the root it is
        // the root data's "NULL".
        wxString title;
        // Pairs of menu id and label text, in the order the tree appended them; for a unit that
        // order is Version, Author, Path.
        std::vector<std::pair<int, wxString>> items;
        // The point exactly as the tree passed it to RunPopupMenu, so tests can compare it against
        // client coordinates they computed from a label's bounding rectangle.
        wxPoint point;
    };
    // One entry per RunPopupMenu call, so its size tells whether a context menu event led to a
    // popup at all (a scope item or an empty selection adds nothing).
    std::vector<Popup> m_popups;

protected:
    // Storing the text, rather than starting a drag loop, lets the begin-drag handler return at
    // once inside ProcessWindowEvent.
    void RunTextDrag(const wxString& text) override { m_drags.push_back(text); }
    void RunPopupMenu(wxMenu& menu, const wxPoint& point) override
    {
        // Title and point are captured before the filter below fills the items, so a popup with no
        // appended lines is still recorded.
        Popup popup{menu.GetTitle(), {}, point};
        // The toolkit shows a menu title as a disabled first line and a
        // separator of its own; only the lines the tree appended count.
        for (wxMenuItem* item : menu.GetMenuItems())
            if (!item->IsSeparator() && item->GetId() != wxID_NONE)
                popup.items.push_back({item->GetId(), item->GetItemLabelText()});
        // The popup is recorded after filtering, so items never holds the toolkit's title line or
        // separator.
        m_popups.push_back(popup);
    }
};

// Keeps only the last path component, so expected strings stay the same whatever temporary folder
// the test gets; for example ".../kvtreeX/tone.dll" gives "tone.dll".
std::string FileName(const wxString& path)
{
    return fs::path(path.utf8_string()).filename().string();
}

// Every unit item as "scope/type/name/file", in tree order.
std::vector<std::string> WalkUnits(CTreeCtrl* tree)
{
    // Filled in tree order: scopes in root order, types in each scope's order, then units.
    std::vector<std::string> units;
    // Each nesting level keeps its own cookie, because a wxTreeItemIdValue holds the iteration
    // state for one parent; sharing one across the nested loops would break the outer walk.
    wxTreeItemIdValue c1, c2, c3;
    // The loops stop when an iteration returns an invalid id; an empty scope or type contributes
    // nothing.
    for (wxTreeItemId scope = tree->GetFirstChild(tree->GetRootItem(), c1); scope.IsOk();
         scope = tree->GetNextChild(tree->GetRootItem(), c1))
        for (wxTreeItemId type = tree->GetFirstChild(scope, c2); type.IsOk(); type = tree->GetNextChild(scope, c2))
            for (wxTreeItemId unit = tree->GetFirstChild(type, c3); unit.IsOk(); unit = tree->GetNextChild(type, c3))
            {
                // The cast gives null for an item with no data or with data of another class, and
                // such an item then shows "?" as its file.
                CTreeItemData* data = dynamic_cast<CTreeItemData*>(tree->GetItemData(unit));
                // One string per unit, for example "Audio/Source/Tone Source/tone.dll"; an
                // unexpected item or file therefore shows up directly in the vector diff.
                units.push_back((tree->GetItemText(scope) + "/" + tree->GetItemText(type) + "/" +
                                 tree->GetItemText(unit)).utf8_string() +
                                "/" + (data ? FileName(data->GetPath()) : std::string("?")));
            }
    return units;
}

// Every test gets a fresh frame and tree, and a temporary folder holding sample units under new
// names, along with files and a folder that must not be listed.
class TreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests compare exact engine call counts and live counts, so the test-control state is
        // reset before any engine call is made here.
        kvrt::Reset();
        m_frame = new wxFrame(nullptr, wxID_ANY, "tree", wxDefaultPosition, wxSize(400, 500));
        // The CTreeCtrl constructor already builds the root, scope and type items, which the
        // skeleton test checks without loading anything.
        m_tree = new RecordingTree(m_frame);
        // The frame is shown and events are pumped so that items can be laid out, since the popup
        // tests measure labels with GetBoundingRect.
        m_frame->Show();
        kvtest::PumpEvents();

        m_dir = kvtest::MakeTempFolder("kvtree");
        // In a void SetUp this ASSERT returns early, so no copy is attempted into an empty path.
        ASSERT_FALSE(m_dir.empty());
        // Units are copied under new names, so the listed file names come from the copies and not
        // from the sample names.
        Copy(kvrt::SampleUnitPath("kvsource.dll"), "tone.dll");
        Copy(kvrt::SampleUnitPath("kvgain.dll"), "gain.dll");
        Copy(kvrt::SampleUnitPath("kvpattern.dll"), "pattern.dll");
        Copy(kvrt::SampleUnitPath("kvrenderer.dll"), "renderer.dll");
        Copy(kvrt::SampleUnitPath("kvsplitter.dll"), "splitter.dll");
        // The only upper-case extension in the folder; it is still listed in kExpectedUnits.
        Copy(kvrt::SampleUnitPath("kvanalyser.dll"), "UPPER.DLL");
        // A dot-file with a .dll extension; it is neither added nor listed.
        Copy(kvrt::SampleUnitPath("kvmixer.dll"), ".hidden.dll");
        // This and the next two fixtures end in .dll, so loading passes them to KVR_AddQel, but
        // none of them appears in the tree.
        Copy(kvrt::FixturePath("notaunit.dll"), "notaunit.dll");
        Copy(kvrt::FixturePath("noentry.dll"), "noentry.dll");
        Copy(kvrt::FixturePath("badabi.dll"), "badabi.dll");
        // A folder whose name ends in .dll; neither it nor the unit copied inside it is listed, so
        // the scan does not treat the folder as a unit or descend into it.
        fs::create_directory(m_dir + "/x.dll");
        fs::copy_file(kvrt::SampleUnitPath("kvmixer.dll"), m_dir + "/x.dll/inner.dll");
        // A non-.dll file, which the scan must ignore.
        std::ofstream(m_dir + "/readme.txt") << "not a unit";
    }

    void TearDown() override
    {
        // Destroy only schedules the deletion; pumping events lets it finish before the folder
        // goes and the test-control state is reset.
        m_frame->Destroy();
        kvtest::PumpEvents();
        fs::remove_all(m_dir);
        kvrt::Reset();
    }

    // fs::copy_file throws if the target already exists, so every target name in SetUp must be
    // distinct.
    void Copy(const std::string& from, const std::string& to) { fs::copy_file(from, m_dir + "/" + to); }

    // The same directory, repeated times times; Dirs(2) checks that duplicate entries are each
    // scanned.
    wxArrayString Dirs(int times = 1)
    {
        wxArrayString dirs;
        for (int i = 0; i < times; ++i)
            dirs.Add(wxString::FromUTF8(m_dir));
        return dirs;
    }

    // The search runs scope by scope and type by type in table order through FindTypeItem, and
    // returns the first unit whose label matches, or an invalid id if none does.
    wxTreeItemId FindUnit(const wxString& name)
    {
        for (const auto& scope : g_qelScopeTable)
            for (const auto& type : g_qelTypeTable)
            {
                wxTreeItemIdValue cookie;
                const wxTreeItemId parent = m_tree->FindTypeItem(scope.code, type.code);
                for (wxTreeItemId unit = m_tree->GetFirstChild(parent, cookie); unit.IsOk();
                     unit = m_tree->GetNextChild(parent, cookie))
                    if (m_tree->GetItemText(unit) == name)
                        return unit;
            }
        return wxTreeItemId();
    }

    wxFrame* m_frame = nullptr;
    RecordingTree* m_tree = nullptr;
    // The temporary folder; TearDown removes it with everything in it.
    std::string m_dir;
};

// Tree order follows the scope table and then the type table, not the file names; in Audio,
// Analyser (code 3) comes before Process (code 4).
const std::vector<std::string> kExpectedUnits = {
    "Audio/Source/Tone Source/tone.dll",     "Audio/Analyser/Analyser/UPPER.DLL",
    "Audio/Process/Gain/gain.dll",           "Video/Source/Pattern Source/pattern.dll",
    "Video/Renderer/Renderer/renderer.dll",  "Data/Splitter/Splitter/splitter.dll",
};

}  // namespace

TEST_F(TreeTest, SkeletonHoldsEveryScopeWithEveryTypeExpanded)
{
    const wxTreeItemId root = m_tree->GetRootItem();
    EXPECT_EQ("Qel Scopes", m_tree->GetItemText(root));
    EXPECT_EQ("treeCtrl", m_tree->GetName());
    // Root icons are 2 when normal or selected and 4 when expanded, which are indexes into the
    // five-image list checked at the end.
    EXPECT_EQ(2, m_tree->GetItemImage(root, wxTreeItemIcon_Normal));
    EXPECT_EQ(2, m_tree->GetItemImage(root, wxTreeItemIcon_Selected));
    EXPECT_EQ(4, m_tree->GetItemImage(root, wxTreeItemIcon_Expanded));
    // The root carries item data whose four text fields are the literal "NULL"; the popup test
    // sees the same texts.
    CTreeItemData* rootData = dynamic_cast<CTreeItemData*>(m_tree->GetItemData(root));
    ASSERT_NE(nullptr, rootData);
    for (const wxString& field :
         {rootData->GetName(), rootData->GetVersion(), rootData->GetAuthor(), rootData->GetPath()})
        EXPECT_EQ("NULL", field);
    EXPECT_TRUE(m_tree->IsExpanded(root));

    // Only direct children are counted here, which is one per row of the scope table.
    ASSERT_EQ(g_qelScopeTable.size(), m_tree->GetChildrenCount(root, false));
    wxTreeItemIdValue c1, c2;
    size_t s = 0;
    for (wxTreeItemId scope = m_tree->GetFirstChild(root, c1); scope.IsOk(); scope = m_tree->GetNextChild(root, c1))
    {
        // Tree children are paired with table rows by position, so any reordering of the tree
        // fails here.
        const QelNameRow& scopeRow = g_qelScopeTable[s++];
        EXPECT_EQ(scopeRow.name, m_tree->GetItemText(scope).utf8_string());
        // Scope and type items have no item data; the drag and popup handlers tell them apart from
        // the root and from units by this.
        EXPECT_EQ(nullptr, m_tree->GetItemData(scope));
        EXPECT_EQ(2, m_tree->GetItemImage(scope, wxTreeItemIcon_Normal));
        EXPECT_EQ(3, m_tree->GetItemImage(scope, wxTreeItemIcon_Selected));
        EXPECT_TRUE(m_tree->IsExpanded(scope));
        size_t t = 0;
        for (wxTreeItemId type = m_tree->GetFirstChild(scope, c2); type.IsOk(); type = m_tree->GetNextChild(scope, c2))
        {
            const QelNameRow& typeRow = g_qelTypeTable[t++];
            EXPECT_EQ(typeRow.name, m_tree->GetItemText(type).utf8_string());
            // FindTypeItem must return this very item for its pair of codes, which is how loading
            // places units.
            EXPECT_EQ(type, m_tree->FindTypeItem(scopeRow.code, typeRow.code));
            EXPECT_EQ(nullptr, m_tree->GetItemData(type));
            EXPECT_EQ(3, m_tree->GetItemImage(type, wxTreeItemIcon_Selected));
            EXPECT_TRUE(m_tree->IsExpanded(type));
        }
        // The count is compared after the loop, so a scope with too few types fails as well as one
        // with wrong names.
        EXPECT_EQ(g_qelTypeTable.size(), t);
    }
    // Codes outside the tables have no place in the tree.
    EXPECT_FALSE(m_tree->FindTypeItem(6, QEL_TYPE_SOURCE).IsOk());
    EXPECT_FALSE(m_tree->FindTypeItem(QEL_SCOPE_AUDIO, 0).IsOk());
    EXPECT_FALSE(m_tree->FindTypeItem(QEL_SCOPE_AUDIO, 8).IsOk());

    wxImageList* images = m_tree->GetImageList();
    ASSERT_NE(nullptr, images);
    // Five 16x16 images, the highest index used above being 4.
    EXPECT_EQ(5, images->GetImageCount());
    int w = 0, h = 0;
    images->GetSize(0, w, h);
    EXPECT_EQ(16, w);
    EXPECT_EQ(16, h);
    EXPECT_EQ(16, m_tree->GetImageSize());
}

TEST_F(TreeTest, NameTables)
{
    // Type codes run 1 to 7 in table order.
    const std::vector<std::pair<int, std::string>> types = {{1, "Source"}, {2, "Renderer"}, {3, "Analyser"},
                                                            {4, "Process"}, {5, "Splitter"}, {6, "Mixer"},
                                                            {7, "Free user"}};
    // Scope table order is not code order: All (1000) and Misc (0) come last, and the tree's scope
    // items follow this order.
    const std::vector<std::pair<int, std::string>> scopes = {{1, "Audio"}, {2, "Video"},   {3, "Text"}, {4, "Data"},
                                                             {5, "Network"}, {1000, "All"}, {0, "Misc"}};
    ASSERT_EQ(types.size(), g_qelTypeTable.size());
    ASSERT_EQ(scopes.size(), g_qelScopeTable.size());
    for (size_t i = 0; i < types.size(); ++i)
    {
        EXPECT_EQ(types[i].first, g_qelTypeTable[i].code);
        EXPECT_EQ(types[i].second, g_qelTypeTable[i].name);
        // The engine's own texts for the codes are the same names.
        std::string text;
        // The engine's constant-to-text call is made directly, without creating an engine.
        KVR_GetConstToString(KVR_CONST_UNIT_TYPE, types[i].first, &text);
        EXPECT_EQ(types[i].second, text);
    }
    for (size_t i = 0; i < scopes.size(); ++i)
    {
        EXPECT_EQ(scopes[i].first, g_qelScopeTable[i].code);
        EXPECT_EQ(scopes[i].second, g_qelScopeTable[i].name);
        std::string text;
        KVR_GetConstToString(KVR_CONST_SCOPE, scopes[i].first, &text);
        EXPECT_EQ(scopes[i].second, text);
    }
}

TEST_F(TreeTest, ListsTheUnitsOfADirectoryAndReleasesItsEngine)
{
    // Snapshot taken before loading, so the comparison below shows that loading leaves no engine,
    // unit or thread alive.
    const kvrt::LiveCounts before = kvrt::Live();
    m_tree->LoadQelDirectories(Dirs());
    EXPECT_EQ(kExpectedUnits, WalkUnits(m_tree));
    // Three of the .dll files are not usable units, yet no dialog is recorded.
    EXPECT_EQ(0u, kvtest::Dialogs().Count()) << "files that are not units are skipped silently";

    const kvrt::LiveCounts after = kvrt::Live();
    EXPECT_EQ(before.engines, after.engines);
    EXPECT_EQ(before.units, after.units);
    EXPECT_EQ(before.threads, after.threads);
    // One load creates exactly one private engine and releases it.
    EXPECT_EQ(1, kvrt::CallCount("KVR_CreateKelvanor"));
    EXPECT_EQ(1, kvrt::CallCount("KVR_ReleaseKelvanor"));
    // Nine files: the six sample copies and the three non-unit fixtures.
    EXPECT_EQ(9, kvrt::CallCount("KVR_AddQel")) << "every *.dll file, the dot-file and the folder excepted";
    // Six removals match the six listed units.
    EXPECT_EQ(6, kvrt::CallCount("KVR_RemoveQel"));

    const wxTreeItemId tone = FindUnit("Tone Source");
    ASSERT_TRUE(tone.IsOk());
    // The parent of a unit is a type item, and it is expanded after loading.
    EXPECT_TRUE(m_tree->IsExpanded(m_tree->GetItemParent(tone))) << "units show under open type items";
    // Unit icons are 0 when normal and 1 when selected, unlike scope and type items.
    EXPECT_EQ(0, m_tree->GetItemImage(tone, wxTreeItemIcon_Normal));
    EXPECT_EQ(1, m_tree->GetItemImage(tone, wxTreeItemIcon_Selected));
    CTreeItemData* data = dynamic_cast<CTreeItemData*>(m_tree->GetItemData(tone));
    ASSERT_NE(nullptr, data);
    EXPECT_EQ("Tone Source", data->GetName());
    // Name, version and author come from the unit's descriptor; the path is the full file path,
    // not just the file name.
    EXPECT_EQ("1.3", data->GetVersion());
    EXPECT_EQ("Dornhavel sample units", data->GetAuthor());
    EXPECT_EQ(wxString::FromUTF8(m_dir + "/tone.dll"), data->GetPath());
}

TEST_F(TreeTest, ReloadReplacesTheUnitsAndKeepsTheSkeleton)
{
    // Both scans add to the same type items, so each unit appears twice in a row under its type.
    m_tree->LoadQelDirectories(Dirs(2));
    std::vector<std::string> twice;
    for (const std::string& unit : kExpectedUnits)
    {
        twice.push_back(unit);
        twice.push_back(unit);
    }
    EXPECT_EQ(twice, WalkUnits(m_tree)) << "a directory listed twice is scanned twice";

    // A new load first removes every unit item, so the duplicates from the previous load are gone.
    m_tree->LoadQelDirectories(Dirs());
    EXPECT_EQ(kExpectedUnits, WalkUnits(m_tree));

    // An empty list still clears the units but leaves the skeleton in place.
    m_tree->LoadQelDirectories(wxArrayString());
    EXPECT_TRUE(WalkUnits(m_tree).empty());
    // Every scope item plus its type items and nothing else: with 7 scopes and 7 types that is 7 ×
    // (1 + 7) = 56 items below the root.
    EXPECT_EQ(g_qelScopeTable.size() * (1 + g_qelTypeTable.size()),
              m_tree->GetChildrenCount(m_tree->GetRootItem(), true));
}

TEST_F(TreeTest, EngineCreationFailureChangesNothing)
{
    m_tree->LoadQelDirectories(Dirs());
    // The engine is created before the old units are cleared, so this failure leaves the tree from
    // the first load untouched, even though the new list is empty.
    kvrt::ArmFailure("KVR_CreateKelvanor", KVR_E_FAIL);
    m_tree->LoadQelDirectories(wxArrayString());
    EXPECT_EQ(kExpectedUnits, WalkUnits(m_tree));
    // Nine additions came from the first load, so the failed load added nothing.
    EXPECT_EQ(0, kvrt::CallCount("KVR_AddQel") - 9);
    EXPECT_EQ(0u, kvtest::Dialogs().Count());
}

TEST_F(TreeTest, FailingCallsSkipTheirUnitSilently)
{
    // The first accepted file's descriptor and the second file's addition
    // fail: neither is listed, nothing is shown, the engine still goes.
    const kvrt::LiveCounts before = kvrt::Live();
    // Armed before loading; the names of these calls are the engine entry points that the tree
    // calls.
    kvrt::ArmFailure("KVR_GetQelInfo", KVR_E_FAIL);
    kvrt::ArmFailure("KVR_AddQel", KVR_E_FAIL, 1);
    m_tree->LoadQelDirectories(Dirs());
    std::vector<std::string> expected;
    for (const std::string& unit : kExpectedUnits)
        if (unit.find("UPPER.DLL") == std::string::npos)
            expected.push_back(unit);
    // UPPER.DLL is the only unit missing from the listing.
    EXPECT_EQ(expected, WalkUnits(m_tree));
    EXPECT_EQ(0u, kvtest::Dialogs().Count());
    // The engine and unit counts return to their earlier values even with the failed calls.
    EXPECT_EQ(before.engines, kvrt::Live().engines);
    EXPECT_EQ(before.units, kvrt::Live().units);
    // One fewer removal than the six of a clean load.
    EXPECT_EQ(5, kvrt::CallCount("KVR_RemoveQel"));
}

TEST_F(TreeTest, OnlyUnitItemsAreDraggedAsTheirPath)
{
    m_tree->LoadQelDirectories(Dirs());
    struct DragCase
    {
        wxTreeItemId item;
        bool vetoed;
        // The drag text expected for this case.
        const char* dragged;  // null: no drag
    };
    const wxTreeItemId root = m_tree->GetRootItem();
    wxTreeItemIdValue cookie;
    const wxTreeItemId scope = m_tree->GetFirstChild(root, cookie);
    const std::string tonePath = m_dir + "/tone.dll";
    // Only a unit item starts a text drag, and it drags its full path; scope and type items are
    // vetoed with no drag, while the root is allowed yet starts no drag either.
    const DragCase cases[] = {
        {root, false, nullptr},
        {scope, true, nullptr},
        {m_tree->FindTypeItem(QEL_SCOPE_AUDIO, QEL_TYPE_SOURCE), true, nullptr},
        {FindUnit("Tone Source"), true, tonePath.c_str()},
    };
    for (const DragCase& c : cases)
    {
        m_tree->m_drags.clear();
        // The event is sent straight to the tree, so the handler runs synchronously and the veto
        // and drag record can be read right after.
        wxTreeEvent event(wxEVT_TREE_BEGIN_DRAG, m_tree, c.item);
        m_tree->ProcessWindowEvent(event);
        SCOPED_TRACE(m_tree->GetItemText(c.item).utf8_string());
        // IsAllowed turns false once the handler vetoes the event, which a unit's own drag also
        // does.
        EXPECT_EQ(c.vetoed, !event.IsAllowed());
        if (c.dragged)
            EXPECT_EQ(std::vector<wxString>{wxString::FromUTF8(c.dragged)}, m_tree->m_drags);
        else
            EXPECT_TRUE(m_tree->m_drags.empty());
    }
}

TEST_F(TreeTest, PopupShowsTheItemsInformation)
{
    m_tree->LoadQelDirectories(Dirs());
    // Pumping lets the items just loaded get their positions before rectangles are read.
    kvtest::PumpEvents();
    const wxTreeItemId root = m_tree->GetRootItem();
    wxRect rootRect;
    // With textOnly set to true the rectangle covers just the label.
    ASSERT_TRUE(m_tree->GetBoundingRect(root, rootRect, true));
    // The point lies 2 pixels inside the root label's left edge, at its vertical middle.
    const wxPoint rootPoint(rootRect.x + 2, rootRect.y + rootRect.height / 2);

    // A context menu event carries screen coordinates, so the client point is converted; the tree
    // must convert it back, as popup.point is compared to rootPoint.
    wxContextMenuEvent onRoot(wxEVT_CONTEXT_MENU, m_tree->GetId(), m_tree->ClientToScreen(rootPoint));
    m_tree->ProcessWindowEvent(onRoot);
    ASSERT_EQ(1u, m_tree->m_popups.size());
    const RecordingTree::Popup& popup = m_tree->m_popups[0];
    EXPECT_EQ("NULL", popup.title);
    EXPECT_EQ(rootPoint, popup.point);
    const std::vector<std::pair<int, wxString>> lines = {
        {ID_QEL_INFO_VERSION, "Version: NULL"}, {ID_QEL_INFO_AUTHOR, "Author: NULL"}, {ID_QEL_INFO_PATH, "Path: NULL"}};
    EXPECT_EQ(lines, popup.items);

    // A scope item has no data: nothing pops up.
    wxTreeItemIdValue cookie;
    const wxTreeItemId scope = m_tree->GetFirstChild(root, cookie);
    wxRect scopeRect;
    ASSERT_TRUE(m_tree->GetBoundingRect(scope, scopeRect, true));
    wxContextMenuEvent onScope(wxEVT_CONTEXT_MENU, m_tree->GetId(),
                               m_tree->ClientToScreen(scopeRect.GetPosition() + wxPoint(2, 2)));
    m_tree->ProcessWindowEvent(onScope);
    // The count stays at 1, so the scope item produced no popup.
    EXPECT_EQ(1u, m_tree->m_popups.size());

    // From the keyboard: the selected unit, at the right end and top of its label.
    const wxTreeItemId tone = FindUnit("Tone Source");
    // The popup now comes from the selection, not from a hit position.
    m_tree->SelectItem(tone);
    kvtest::PumpEvents();
    wxRect toneRect;
    ASSERT_TRUE(m_tree->GetBoundingRect(tone, toneRect, true));
    // wxDefaultPosition marks a keyboard request, so the tree uses the selected item instead of a
    // point.
    wxContextMenuEvent fromKeyboard(wxEVT_CONTEXT_MENU, m_tree->GetId(), wxDefaultPosition);
    m_tree->ProcessWindowEvent(fromKeyboard);
    ASSERT_EQ(2u, m_tree->m_popups.size());
    EXPECT_EQ("Tone Source", m_tree->m_popups[1].title);
    // The popup sits at the label's top right pixel; for a label at x 40, width 70, y 20 this
    // gives (109, 20).
    EXPECT_EQ(wxPoint(toneRect.x + toneRect.width - 1, toneRect.y), m_tree->m_popups[1].point);
    // Items are ordered Version, Author, Path, so index 2 is the path line and index 0 the version
    // line.
    EXPECT_EQ("Path: " + wxString::FromUTF8(m_dir + "/tone.dll"), m_tree->m_popups[1].items[2].second);
    EXPECT_EQ("Version: 1.3", m_tree->m_popups[1].items[0].second);

    // Nothing selected: nothing pops up.
    m_tree->Unselect();
    ASSERT_FALSE(m_tree->GetSelection().IsOk());
    wxContextMenuEvent none(wxEVT_CONTEXT_MENU, m_tree->GetId(), wxDefaultPosition);
    m_tree->ProcessWindowEvent(none);
    // Still two popups.
    EXPECT_EQ(2u, m_tree->m_popups.size());
}

// Real keys, from the display: both of the keyboard's ways of asking for a
// context menu pop the selected unit's menu up at the end of its label.
TEST_F(TreeTest, MenuKeyAndShiftF10PopUpTheSelectedUnitsMenu)
{
    m_tree->LoadQelDirectories(Dirs());
    const wxTreeItemId tone = FindUnit("Tone Source");
    ASSERT_TRUE(tone.IsOk());
    m_tree->SelectItem(tone);
    // Simulated keys go to the window with focus in the active frame, so the frame is activated
    // and the tree focused before pumping.
    ASSERT_TRUE(kvtest::MakeActive(m_frame));
    m_tree->SetFocus();
    kvtest::PumpEvents(50);
    wxRect label;
    ASSERT_TRUE(m_tree->GetBoundingRect(tone, label, true));

    struct Case
    {
        const char* what;
        int key;
        int modifiers;
    };
    // Both the menu key and Shift+F10 must reach the same handler.
    const Case cases[] = {{"Menu key", WXK_MENU, wxMOD_NONE}, {"Shift+F10", WXK_F10, wxMOD_SHIFT}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cleared per case, so each key must add exactly one popup on its own.
        m_tree->m_popups.clear();
        // wxUIActionSimulator sends the key through the windowing system, not straight to the
        // tree.
        wxUIActionSimulator().Char(c.key, c.modifiers);
        kvtest::PumpEvents(100);
        ASSERT_EQ(1u, m_tree->m_popups.size());
        EXPECT_EQ("Tone Source", m_tree->m_popups[0].title);
        EXPECT_EQ(wxPoint(label.x + label.width - 1, label.y), m_tree->m_popups[0].point);
        // The key opened the menu without moving the selection.
        EXPECT_EQ(tone, m_tree->GetSelection());
    }
}

TEST_F(TreeTest, KeysStillMoveTheSelection)
{
    // The toolkit makes the character event that moves the selection only
    // from a key-down event that nobody consumed.
    const wxTreeItemId root = m_tree->GetRootItem();
    m_tree->SelectItem(root);
    // A plain Down key-down built by hand.
    wxKeyEvent down(wxEVT_KEY_DOWN);
    down.m_keyCode = WXK_DOWN;
    down.SetEventObject(m_tree);
    // A false result means the handler let the event through unconsumed, which the toolkit needs
    // to generate the character event.
    EXPECT_FALSE(m_tree->ProcessWindowEvent(down)) << "the key-down event was consumed";

    wxKeyEvent character(wxEVT_CHAR);
    character.m_keyCode = WXK_DOWN;
    character.SetEventObject(m_tree);
    // The character event is what moves the selection.
    m_tree->ProcessWindowEvent(character);
    const wxTreeItemId selected = m_tree->GetSelection();
    ASSERT_TRUE(selected.IsOk());
    // Down from the root selects its first child, the first scope in the scope table.
    EXPECT_EQ("Audio", m_tree->GetItemText(selected));
}
