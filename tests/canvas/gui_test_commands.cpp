// The canvas commands against the real engine, reached as the user reaches
// them (the main frame's menu and tool commands, the unit popup's commands
// on the canvas, a text drop on the child frame): adding units by file
// dialog and by drop, link insertion, rename, the two property views,
// export, and starting, stopping and pausing the engine or the selection.
#include "canvas_fixture.h"
#include "support/kvtest_temp.h"

#include "canvas/Ids.h"
#include "graph/DrawingCommand.h"

#include <fstream>
#include <set>
#include <sstream>
#include <wx/cmdproc.h>

KV_CANVAS_TEST_APP()

using namespace canvastest;

namespace
{

const char* const kErrorCaption = "KelvanorEditor Error";

// Each test starts with the one open document the base fixture provides, its own temporary folder
// and an empty engine call log. The folder and everything a test writes into it are removed before
// the base teardown runs.
class CommandTest : public OneDocumentFixture
{
protected:
    void SetUp() override
    {
        OneDocumentFixture::SetUp();
        // Files the tests copy or write go under this folder. An empty result stops the test here,
        // before any path is built from it.
        m_dir = kvtest::MakeTempFolder("kvcmd");
        ASSERT_FALSE(m_dir.empty());
        // This runs after the base setup, so every CallCount a test checks counts only the calls
        // its own commands cause.
        kvrt::ClearCallLog();
    }

    void TearDown() override
    {
        // This removes the temporary folder with the copied unit and the exported or scribbled
        // files inside it.
        std::filesystem::remove_all(m_dir);
        OneDocumentFixture::TearDown();
    }

    // A command as the main frame receives it from a menu or the tool bar.
    static bool SendToFrame(int id)
    {
        // The result tells whether the frame handled the event. Most tests ignore it and look at
        // dialogs, units and the call log instead.
        wxCommandEvent command(wxEVT_MENU, id);
        return GetMainFrame()->ProcessWindowEvent(command);
    }

    // A command of the unit popup, which the canvas receives; true when
    // the canvas passed it on.
    bool SendToCanvas(int id)
    {
        // The canvas's verdict is read from the event's skipped flag, not from the return of
        // ProcessWindowEvent.
        wxCommandEvent command(wxEVT_MENU, id);
        m_canvas->ProcessWindowEvent(command);
        // This is true when the canvas called Skip on the event, even after acting on the command,
        // as rename and the property views do.
        return command.GetSkipped();
    }

    // This collects the names of the commands on the document's command processor, in the
    // processor's order. It flags any entry that is not a DrawingCommand with the canvas-edit code
    // and leaves such entries out of the list.
    std::vector<wxString> History()
    {
        std::vector<wxString> names;
        for (wxObject* object : m_doc->GetCommandProcessor()->GetCommands())
        {
            DrawingCommand* command = dynamic_cast<DrawingCommand*>(object);
            EXPECT_NE(nullptr, command);
            if (command != nullptr)
            {
                EXPECT_EQ(DRAWING_COMMAND_CANVAS_EDIT, command->GetCode());
                names.push_back(command->GetName());
            }
        }
        return names;
    }

    int32_t StateOf(CQel* unit)
    {
        int32_t state = 0;
        // The engine call's own result is ignored, so a failing query reads as state 0.
        KVR_GetQelState(m_doc->GetEngine(), unit->GetUnit(), &state);
        return state;
    }

    // This is the unit library every add, drop and rename test feeds to the engine.
    static std::string Fixture() { return kvrt::FixturePath("testpins.dll"); }

    // For tests that expect error boxes: forget what was recorded and
    // answer every box that no scripted answer is left for with OK.
    static void ExpectBoxes()
    {
        // Clearing first makes the count start from zero for the step that follows. AcceptAll only
        // covers boxes that no scripted answer is left for.
        kvtest::Dialogs().Clear();
        kvtest::Dialogs().AcceptAll(wxID_OK);
    }

    void ExpectOnlyError(const std::string& text)
    {
        // This asserts rather than expects, so Records()[0] is read only when exactly one dialog
        // was recorded since the last clear.
        ASSERT_EQ(1u, kvtest::Dialogs().Count());
        const kvtest::DialogRecord& box = kvtest::Dialogs().Records()[0];
        EXPECT_EQ("message", box.kind);
        EXPECT_EQ(kErrorCaption, box.caption);
        EXPECT_EQ(wxString::FromUTF8(text), box.message);
        // The style is a bit mask, so only the error icon bit is tested.
        EXPECT_TRUE(box.style & wxICON_ERROR);
    }

    std::string m_dir;
};

}  // namespace

// ---------------------------------------------------------------- adding

TEST_F(CommandTest, FileDialogAddsTheChosenUnitAtAHundredEachTime)
{
    // The menu item and the tool.
    for (int id : {ID_INSERT_QEL, ID_TOOL_ADD_QEL})
    {
        // Each send opens a file dialog that takes the next scripted path. One is pushed per
        // command id, so both the menu item and the tool add a unit.
        kvtest::Dialogs().PushPath(Fixture());
        SendToFrame(id);
    }
    ASSERT_EQ(2u, kvtest::Dialogs().Count());
    EXPECT_EQ("file", kvtest::Dialogs().Records()[0].kind);
    EXPECT_EQ("Choose Qel to add", kvtest::Dialogs().Records()[0].message);

    ASSERT_EQ(2u, m_doc->GetUnits().size());
    std::set<int32_t> observers;
    for (const auto& entry : m_doc->GetUnits())
    {
        // The file dialog route places every unit at (100, 100), so the two units overlap.
        EXPECT_EQ(wxPoint(100, 100), entry.second->GetBodyPosition());
        EXPECT_EQ(Fixture(), entry.second->GetPath());
        EXPECT_FALSE(entry.second->GetName().empty()) << "the engine's own name";
        observers.insert(entry.second->GetObserverId());
    }
    // The two units carry distinct observer ids, none of them 0, and the engine reports two live
    // observers.
    EXPECT_EQ(2u, observers.size());
    EXPECT_EQ(0u, observers.count(0));
    EXPECT_EQ(2, kvrt::Live().observers);
    EXPECT_EQ((std::vector<wxString>{"Add Qel", "Add Qel"}), History());
    EXPECT_TRUE(m_doc->IsModified());
}

TEST_F(CommandTest, FileDialogCancelledOrRefusedChangesNothing)
{
    // A cancelled file dialog is still recorded, which makes the count 1.
    kvtest::Dialogs().PushResult(wxID_CANCEL);
    SendToFrame(ID_INSERT_QEL);
    EXPECT_EQ(1u, kvtest::Dialogs().Count());

    // Under the design lock, the second send opens no dialog at all, so the count stays at 1.
    g_designLock = true;
    SendToFrame(ID_INSERT_QEL);
    EXPECT_EQ(1u, kvtest::Dialogs().Count()) << "no dialog under the design lock";

    EXPECT_TRUE(m_doc->GetUnits().empty());
    EXPECT_TRUE(History().empty());
    EXPECT_FALSE(m_doc->IsModified());
    EXPECT_EQ(0, kvrt::CallCount("KVR_AddQel"));
}

TEST_F(CommandTest, AFailedAddLeavesTheDocumentAndTheEngineAsTheyWere)
{
    ExpectBoxes();
    // Each case names the engine call armed to fail, the one box expected, and how many removals
    // follow. A failing KVR_AddQel leaves nothing to remove. A failing observer attach comes after
    // the unit was added, so the unit is removed once.
    struct Case
    {
        const char* failing;
        std::string message;
        int removals;
    };
    const Case cases[] = {
        {"KVR_AddQel", "Invalid Qel: " + Fixture(), 0},
        {"KVR_AttachQelObserverEx", "KVR_AttachQelObserverEx failed !!", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.failing);
        ExpectBoxes();
        kvrt::ClearCallLog();
        kvrt::ArmFailure(c.failing, KVR_E_FAIL);
        kvtest::Dialogs().PushPath(Fixture());
        SendToFrame(ID_INSERT_QEL);
        // The file dialog, then the one box.
        ASSERT_EQ(2u, kvtest::Dialogs().Count());
        // Record 0 is the file dialog and record 1 is the error box.
        EXPECT_EQ(wxString::FromUTF8(c.message), kvtest::Dialogs().Records()[1].message);
        EXPECT_EQ(kErrorCaption, kvtest::Dialogs().Records()[1].caption);
        EXPECT_EQ(c.removals, kvrt::CallCount("KVR_RemoveQel"));
        // After either failure the engine holds no live unit, and the document holds none either.
        EXPECT_EQ(0, kvrt::Live().units);
        EXPECT_TRUE(m_doc->GetUnits().empty());
        EXPECT_TRUE(History().empty());
        EXPECT_FALSE(m_doc->IsModified());
    }
}

// The expected points agree with graph = (view start × 20 + drop) / zoom. At zoom 2: (3×20+50)/2 =
// 55 and (2×20+40)/2 = 40. At zoom 0.5: (60+50)/0.5 = 220 and (40+40)/0.5 = 160. At zoom 0.25 the
// raw point 4400, 3160 lies past the 4096 by 3072 area and lands at 4086, 3062.
TEST_F(CommandTest, DroppedUnitLandsAtTheGraphPointUnderTheDrop)
{
    struct Case
    {
        float zoom;
        wxPoint viewStart;
        wxPoint drop;
        wxPoint unit;
    };
    const Case cases[] = {
        {2.0f, {3, 2}, {50, 40}, {55, 40}},
        {0.5f, {3, 2}, {50, 40}, {220, 160}},
        {1.0f, {0, 0}, {123, 77}, {123, 77}},
        // Beyond the graph area it stays inside: only a quarter shows there.
        {0.25f, {0, 0}, {1100, 790}, {4086, 3062}},
    };
    int added = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom);
        Probe().Zoom() = c.zoom;
        // The virtual size is the graph area scaled by the zoom, for example 1024 by 768 at zoom
        // 0.25. This lets the scroll position exist at each zoom, and it puts the last drop beyond
        // the visible extent.
        m_canvas->SetVirtualSize(int(4096 * c.zoom), int(3072 * c.zoom));
        m_canvas->Scroll(c.viewStart.x, c.viewStart.y);
        EXPECT_TRUE(m_canvas->OnDropText(c.drop.x, c.drop.y, wxString::FromUTF8(Fixture())));
        ++added;
        ASSERT_EQ(size_t(added), m_doc->GetUnits().size());
        // The test takes the last entry of the unit map as the unit the drop just added.
        EXPECT_EQ(c.unit, m_doc->GetUnits().rbegin()->second->GetBodyPosition());
    }
    EXPECT_EQ(std::vector<wxString>(added, "Add Qel"), History());
    EXPECT_TRUE(m_doc->IsModified());
    EXPECT_EQ(0u, kvtest::Dialogs().Count());
}

TEST_F(CommandTest, ADropOnTheChildFrameReachesTheCanvasAsATrimmedDecodedPath)
{
    // The drop target sits on the child frame, not on the canvas, and must be a text drop target
    // for the URI to reach the canvas.
    wxDropTarget* target = ViewOf(m_doc)->GetChildFrame()->GetDropTarget();
    wxTextDropTarget* text = dynamic_cast<wxTextDropTarget*>(target);
    ASSERT_NE(nullptr, text);
    // A file manager's URI with an escaped blank, and a line end.
    const std::string spaced = m_dir + "/my unit.dll";
    std::filesystem::copy_file(Fixture(), spaced);
    // The %20 escapes the blank in "my unit.dll", and the trailing CR LF comes along as a file
    // manager sends it. The stored path must equal the plain file path, without the scheme, the
    // escape or the line end.
    std::string uri = "file://" + m_dir + "/my%20unit.dll\r\n";
    EXPECT_TRUE(text->OnDropText(10, 10, wxString::FromUTF8(uri)));
    ASSERT_EQ(1u, m_doc->GetUnits().size());
    EXPECT_EQ(spaced, m_doc->GetUnits().begin()->second->GetPath());
}

TEST_F(CommandTest, OnlyAnExistingUnitFileReachesTheEngine)
{
    ExpectBoxes();
    std::ofstream(m_dir + "/notes.txt") << "not a unit";
    // A missing file, a folder, an empty string and a device file are each refused with one error
    // box naming the text. None of them reaches KVR_AddQel.
    const std::string texts[] = {m_dir + "/missing.dll", m_dir, "", "/dev/null"};
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text);
        ExpectBoxes();
        EXPECT_FALSE(m_canvas->OnDropText(5, 5, wxString::FromUTF8(text)));
        ExpectOnlyError("Invalid Qel: " + text);
    }
    EXPECT_EQ(0, kvrt::CallCount("KVR_AddQel"));

    // An existing file the engine does not take as a unit.
    ExpectBoxes();
    // A regular file does reach the engine, exactly once. The engine's refusal gives the same box,
    // and it leaves the document empty and unmodified.
    EXPECT_FALSE(m_canvas->OnDropText(5, 5, wxString::FromUTF8(m_dir + "/notes.txt")));
    ExpectOnlyError("Invalid Qel: " + m_dir + "/notes.txt");
    EXPECT_EQ(1, kvrt::CallCount("KVR_AddQel"));
    EXPECT_TRUE(m_doc->GetUnits().empty());
    EXPECT_FALSE(m_doc->IsModified());
}

TEST_F(CommandTest, DropIsRefusedUnderTheLockAndIgnoredWithoutAView)
{
    g_designLock = true;
    // Under the lock, the drop returns false without a box.
    EXPECT_FALSE(m_canvas->OnDropText(5, 5, wxString::FromUTF8(Fixture())));
    g_designLock = false;

    // This canvas has a null view. Its drop reports true yet adds nothing and opens no box.
    Canvas* orphan = new Canvas(nullptr, ViewOf(m_doc)->GetChildFrame(), wxPoint(0, 0), wxSize(50, 50), 0);
    EXPECT_TRUE(orphan->OnDropText(5, 5, wxString::FromUTF8(Fixture())));
    // Destroy is used rather than delete because the canvas is a child window of the frame.
    orphan->Destroy();

    EXPECT_EQ(0u, kvtest::Dialogs().Count());
    EXPECT_EQ(0, kvrt::CallCount("KVR_AddQel"));
    EXPECT_TRUE(m_doc->GetUnits().empty());
}

// ---------------------------------------------------------------- links, rename, properties

TEST_F(CommandTest, LinkInsertionArmsTheNextPressUnlessTheDesignIsLocked)
{
    g_designLock = true;
    // Under the lock the tool leaves insertion unarmed. Once the lock is cleared, the menu item
    // arms it.
    SendToFrame(ID_TOOL_ADD_LINK);
    EXPECT_FALSE(Probe().LinkInsertArmed());
    g_designLock = false;
    SendToFrame(ID_INSERT_LINK);
    EXPECT_TRUE(Probe().LinkInsertArmed());
}

TEST_F(CommandTest, RenameSetsTheNameAndRereadsThePinsAndMarksTheDocumentWhenTheNameChanged)
{
    CQel* unit = AddUnit(m_doc, 100, 100);
    const std::string engineName = unit->GetName();
    // Popup commands act on the popup unit, so it must be set before any of them is sent.
    Probe().PopupUnit() = unit->GetUnit();

    kvtest::Dialogs().PushText("Left channel");
    EXPECT_TRUE(SendToCanvas(ID_RENAME_QEL));
    ASSERT_EQ(1u, kvtest::Dialogs().Count());
    EXPECT_EQ("textentry", kvtest::Dialogs().Records()[0].kind);
    EXPECT_EQ("Qel name", kvtest::Dialogs().Records()[0].caption);
    EXPECT_EQ("Left channel", unit->GetName());
    EXPECT_TRUE(m_doc->IsModified()) << "the new name is saved with the document";
    // This resets the flag so each later check sees only what its own step changed.
    m_doc->Modify(false);

    // Confirmed unchanged: still stored, pins still read again, nothing to
    // save.
    kvrt::ClearCallLog();
    kvtest::Dialogs().PushText("Left channel");
    SendToCanvas(ID_RENAME_QEL);
    // Confirming an unchanged name still reads the pins once, but it does not mark the document.
    EXPECT_EQ(1, kvrt::CallCount("KVR_GetQelPinCount"));
    EXPECT_FALSE(m_doc->IsModified());

    kvtest::Dialogs().PushResult(wxID_CANCEL);
    SendToCanvas(ID_RENAME_QEL);
    EXPECT_EQ("Left channel", unit->GetName());
    EXPECT_NE(engineName, unit->GetName());
    EXPECT_FALSE(m_doc->IsModified());
    // Renames never go on the command history, so only the modified flag keeps one from being
    // lost.
    EXPECT_TRUE(History().empty());

    // A rename is not lost without a word: closing asks to save it.
    kvtest::Dialogs().Clear();
    kvtest::Dialogs().PushText("Right channel");
    SendToCanvas(ID_RENAME_QEL);
    // The cancelled save prompt makes CloseDocument return false, so the document stays open with
    // the new name.
    kvtest::Dialogs().PushResult(wxID_CANCEL);
    EXPECT_FALSE(EditorEnvironment::Manager()->CloseDocument(m_doc));
    ASSERT_EQ(2u, kvtest::Dialogs().Count());
    EXPECT_EQ("message", kvtest::Dialogs().Records()[1].kind) << "the save prompt";
    EXPECT_EQ("Right channel", unit->GetName());
}

TEST_F(CommandTest, PopupCommandsWithoutAUnitOrUnderTheLockOnlyPassTheEventOn)
{
    CQel* unit = AddUnit(m_doc, 100, 100);
    // When no popup unit is set, each popup command is only passed on.
    for (int id : {ID_RENAME_QEL, ID_QEL_PROPERTY_PAGE, ID_QEL_PROPERTIES, ID_START_SELECTED})
        EXPECT_TRUE(SendToCanvas(id)) << id;
    Probe().PopupUnit() = unit->GetUnit();
    g_designLock = true;
    // With a unit set but the lock on, rename opens no text entry and changes nothing.
    EXPECT_TRUE(SendToCanvas(ID_RENAME_QEL));
    EXPECT_EQ(0u, kvtest::Dialogs().Count());
    EXPECT_FALSE(m_doc->IsModified());
}

TEST_F(CommandTest, PropertyPageMarksTheDocumentEvenWhenNothingChanged)
{
    CQel* unit = AddUnit(m_doc, 100, 100);
    Probe().PopupUnit() = unit->GetUnit();
    // The lock shows that both property views open even while the design is locked.
    g_designLock = true;  // both property views stay available
    kvtest::Dialogs().PushResult(wxID_CANCEL);
    EXPECT_TRUE(SendToCanvas(ID_QEL_PROPERTY_PAGE));
    EXPECT_EQ(1u, kvtest::Dialogs().Count());
    EXPECT_EQ(1, kvrt::CallCount("KVR_DisplayQelPropertyPage"));
    // The property page marks the document even when it is cancelled. The property sheet, accepted
    // with OK, leaves it unmarked.
    EXPECT_TRUE(m_doc->IsModified());

    m_doc->Modify(false);
    kvtest::Dialogs().PushResult(wxID_OK);
    EXPECT_TRUE(SendToCanvas(ID_QEL_PROPERTIES));
    ASSERT_EQ(2u, kvtest::Dialogs().Count());
    EXPECT_EQ("CQelPropertySheet", kvtest::Dialogs().Records()[1].kind);
    EXPECT_FALSE(m_doc->IsModified());
}

// ---------------------------------------------------------------- export

TEST_F(CommandTest, ExportWritesTheEnginesFileAndAsksBeforeReplacingOne)
{
    AddUnit(m_doc, 100, 100);
    const std::string path = m_dir + "/graph.xml";
    kvtest::Dialogs().PushPath(wxString::FromUTF8(path));
    SendToFrame(ID_EXPORT);
    ASSERT_EQ(1u, kvtest::Dialogs().Count());
    EXPECT_EQ("Select a file to export", kvtest::Dialogs().Records()[0].message);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_GT(std::filesystem::file_size(path), 0u);

    // An existing file: kept on No, replaced on Yes.
    std::ofstream(path) << "keep me";
    kvtest::Dialogs().PushPath(wxString::FromUTF8(path));
    kvtest::Dialogs().PushResult(wxID_NO);
    SendToFrame(ID_EXPORT);
    // The records are the first file dialog, the second file dialog and the Yes/No question.
    // Answering No keeps the file and skips KVR_SaveKelvanor.
    ASSERT_EQ(3u, kvtest::Dialogs().Count());
    EXPECT_TRUE(kvtest::Dialogs().Records()[2].style & wxYES_NO);
    std::stringstream kept;
    kept << std::ifstream(path).rdbuf();
    EXPECT_EQ("keep me", kept.str());
    EXPECT_EQ(1, kvrt::CallCount("KVR_SaveKelvanor"));

    kvtest::Dialogs().PushPath(wxString::FromUTF8(path));
    kvtest::Dialogs().PushResult(wxID_YES);
    SendToFrame(ID_EXPORT);
    EXPECT_EQ(2, kvrt::CallCount("KVR_SaveKelvanor"));
    std::stringstream replaced;
    replaced << std::ifstream(path).rdbuf();
    EXPECT_NE("keep me", replaced.str());

    // Export neither adds to the command history nor marks the document.
    EXPECT_TRUE(History().empty());
    EXPECT_FALSE(m_doc->IsModified());
}

TEST_F(CommandTest, ExportCancelledDoesNothingAndAFailureIsReported)
{
    ExpectBoxes();
    kvtest::Dialogs().PushResult(wxID_CANCEL);
    // A cancelled file dialog never reaches the engine's save.
    SendToFrame(ID_EXPORT);
    EXPECT_EQ(0, kvrt::CallCount("KVR_SaveKelvanor"));

    ExpectBoxes();
    kvrt::ArmFailure("KVR_SaveKelvanor", KVR_E_IO);
    kvtest::Dialogs().PushPath(wxString::FromUTF8(m_dir + "/failed.xml"));
    SendToFrame(ID_EXPORT);
    ASSERT_EQ(2u, kvtest::Dialogs().Count());
    // Record 0 is the file dialog. The failure box names the engine call.
    EXPECT_EQ("KVR_SaveKelvanor failed !!", kvtest::Dialogs().Records()[1].message);
}

// ---------------------------------------------------------------- start, stop, pause

TEST_F(CommandTest, EngineCommandsActOnTheActiveDocumentAndReportRefusals)
{
    ExpectBoxes();
    CQel* unit = AddUnit(m_doc, 100, 100);
    // Each case pairs a menu id and a tool id with the engine call, the unit state the menu
    // command reaches, and the refusal text.
    struct Case
    {
        int menu;
        int tool;
        const char* call;
        int32_t state;
        const char* refusal;
    };
    const Case cases[] = {
        {ID_ENGINE_START, ID_TOOL_START, "KVR_StartKelvanor", QEL_STATE_RUNNING, "Cannot start Kelvanor"},
        {ID_ENGINE_PAUSE, ID_TOOL_PAUSE, "KVR_PauseKelvanor", QEL_STATE_PAUSED, "Cannot pause Kelvanor"},
        {ID_ENGINE_STOP, ID_TOOL_STOP, "KVR_StopKelvanor", QEL_STATE_STOPPED, "Cannot stop Kelvanor"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        ExpectBoxes();
        SendToFrame(c.menu);
        EXPECT_EQ(c.state, StateOf(unit));
        // The tool is sent but its effect is not checked. The failure is armed only after it.
        SendToFrame(c.tool);
        kvrt::ArmFailure(c.call, KVR_E_STATE);
        SendToFrame(c.menu);
        // A refused engine command gives exactly one box with the refusal text.
        ExpectOnlyError(c.refusal);
    }
}

TEST_F(CommandTest, SelectedUnitsRunInSelectionOrderUntilTheFirstFailure)
{
    ExpectBoxes();
    CQel* a = AddUnit(m_doc, 100, 100);
    CQel* b = AddUnit(m_doc, 300, 100);
    CQel* c = AddUnit(m_doc, 500, 100);
    CQelLine* link = nullptr;
    m_doc->AddLink(wxPoint(600, 600), &link);
    // The link comes first in the selection and is passed over as not a unit. That makes b the
    // first unit asked and a the second.
    Probe().SetSelection({link, b, a, c});
    // The command acts on the selection, and the popup unit is a member of it.
    Probe().PopupUnit() = a->GetUnit();

    // Each command from the same start (every unit in `from`): b goes to
    // the command's state, a refuses, c is never asked.
    struct Case
    {
        int command;
        const char* call;
        int32_t from;
        int32_t state;
    };
    const Case cases[] = {
        {ID_START_SELECTED, "KVR_StartQel", QEL_STATE_STOPPED, QEL_STATE_RUNNING},
        {ID_STOP_SELECTED, "KVR_StopQel", QEL_STATE_RUNNING, QEL_STATE_STOPPED},
        {ID_PAUSE_SELECTED, "KVR_PauseQel", QEL_STATE_RUNNING, QEL_STATE_PAUSED},
    };
    for (const Case& command : cases)
    {
        SCOPED_TRACE(command.call);
        for (CQel* unit : {a, b, c})
        {
            if (command.from == QEL_STATE_RUNNING)
            {
                // The stop and pause cases need every unit running, so each one is started
                // directly on the engine.
                ASSERT_GE(KVR_StartQel(m_doc->GetEngine(), unit->GetUnit()), 0);
            }
            ASSERT_EQ(command.from, StateOf(unit));
        }
        ExpectBoxes();
        kvrt::ClearCallLog();
        // The failure is armed for unit a alone. The command stops at a's refusal, so c is never
        // asked.
        kvrt::ArmFailure(command.call, KVR_E_STATE, 0, 1, m_doc->GetEngine(), a->GetUnit());
        EXPECT_TRUE(SendToCanvas(command.command));
        ExpectOnlyError(std::string(command.call) + " failed !!");
        std::vector<QEL_HANDLE> asked;
        for (const kvrt::CallRecord& record : kvrt::CallLog())
        {
            if (record.call == command.call)
                asked.push_back(record.unit);
        }
        // Only the calls of the command's own kind are collected, in log order. They show b asked
        // first, then a, and never c.
        EXPECT_EQ((std::vector<QEL_HANDLE>{b->GetUnit(), a->GetUnit()}), asked);
        EXPECT_EQ(command.state, StateOf(b));
        EXPECT_EQ(command.from, StateOf(a));
        EXPECT_EQ(command.from, StateOf(c));
        kvrt::DisarmAll();
        // Stopping the whole engine returns the units to stopped, the state the next case's start
        // loop expects.
        KVR_StopKelvanor(m_doc->GetEngine());
    }

    ExpectBoxes();
    // With nothing armed, every selected unit follows each command. c ends up paused, a ends up
    // stopped, and no box is shown.
    EXPECT_TRUE(SendToCanvas(ID_START_SELECTED));
    EXPECT_TRUE(SendToCanvas(ID_PAUSE_SELECTED));
    EXPECT_EQ(QEL_STATE_PAUSED, StateOf(c));
    EXPECT_TRUE(SendToCanvas(ID_STOP_SELECTED));
    EXPECT_EQ(QEL_STATE_STOPPED, StateOf(a));
    EXPECT_EQ(0u, kvtest::Dialogs().Count());
}

TEST_F(CommandTest, WithoutADocumentWindowTheForwardedCommandsDoNothing)
{
    // Closing every document leaves the main frame without an active canvas. That is the case in
    // which the frame's forwarded commands must neither open a dialog nor call the engine.
    CloseAll();
    kvrt::ClearCallLog();
    ASSERT_EQ(nullptr, GetMainFrame()->GetActiveCanvas());
    for (int id : {ID_INSERT_QEL, ID_TOOL_ADD_QEL, ID_INSERT_LINK, ID_ENGINE_START, ID_TOOL_STOP, ID_ENGINE_PAUSE,
                   ID_EXPORT, ID_ZOOM_IN, ID_ZOOM_OUT})
        SendToFrame(id);
    EXPECT_EQ(0u, kvtest::Dialogs().Count());
    EXPECT_TRUE(kvrt::CallLog().empty());
}
