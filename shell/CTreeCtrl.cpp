#include "CTreeCtrl.h"

#include "NameTables.h"
#include "UnitScan.h"

#include "canvas/Ids.h"
#include "engine/kvr.h"
#include "graph/StringConv.h"

#include <wx/dnd.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include <memory>

#include "tree_folder.xpm"
#include "tree_folder_open.xpm"
#include "tree_folder_selected.xpm"
#include "tree_unit.xpm"
#include "tree_unit_selected.xpm"

// ---------------------------------------------------------------- item data

CTreeItemData::CTreeItemData(const wxString& name, const wxString& path, const wxString& version,
                             const wxString& author)
    : m_name(name), m_version(version), m_author(author), m_path(path)
{
}

CTreeItemData::~CTreeItemData()
{
}

// ---------------------------------------------------------------- tree

wxIMPLEMENT_DYNAMIC_CLASS(CTreeCtrl, wxTreeCtrl);

wxBEGIN_EVENT_TABLE(CTreeCtrl, wxTreeCtrl)
    EVT_TREE_BEGIN_DRAG(ID_QEL_TREE, CTreeCtrl::OnBeginDrag)
    EVT_TREE_END_DRAG(ID_QEL_TREE, CTreeCtrl::OnVetoEvent)
    EVT_TREE_KEY_DOWN(ID_QEL_TREE, CTreeCtrl::OnVetoEvent)
    EVT_CONTEXT_MENU(CTreeCtrl::OnContextMenu)
    EVT_TREE_ITEM_MENU(ID_QEL_TREE, CTreeCtrl::OnItemMenu)
    EVT_KEY_DOWN(CTreeCtrl::OnKeyDown)
wxEND_EVENT_TABLE()

namespace
{

// Indexes in the image list.
enum
{
    IMAGE_UNIT = 0,
    IMAGE_FOLDER = 2,
    IMAGE_FOLDER_OPEN = 4
};

// The progress dialog's texts are padded so that the dialog opens wide
// enough for long directory names.
wxString PaddedText(const char* text)
{
    wxString padded(text);
    padded.Pad(75 - padded.length());
    return padded;
}

int ProgressValue(size_t index, size_t count)
{
    return static_cast<int>(static_cast<double>(index) / static_cast<double>(count) * 100.0);
}

}  // namespace

CTreeCtrl::CTreeCtrl() : m_parent(nullptr), m_imageSize(0), m_reverseSort(false)
{
}

CTreeCtrl::CTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxTreeCtrl(parent, id, pos, size, style, wxDefaultValidator, "treeCtrl"),
      m_parent(parent),
      m_imageSize(0),
      m_reverseSort(false)
{
    CreateImageList(16);
    AddScopes();
}

CTreeCtrl::~CTreeCtrl()
{
    for (auto& scope : m_scopeItems)
        delete scope.second;
    m_scopeItems.clear();
}

void CTreeCtrl::CreateImageList(int size)
{
    if (size == -1)
    {
        SetImageList(nullptr);
        return;
    }
    if (size == 0)
        size = m_imageSize;
    else
        m_imageSize = size;

    wxImageList* images = new wxImageList(size, size, true, 1);
    wxBusyCursor wait;
    const wxIcon icons[] = {wxIcon(tree_unit_xpm), wxIcon(tree_unit_selected_xpm), wxIcon(tree_folder_xpm),
                            wxIcon(tree_folder_selected_xpm), wxIcon(tree_folder_open_xpm)};
    const int natural = icons[0].GetWidth();
    for (const wxIcon& icon : icons)
    {
        if (size == natural)
        {
            images->Add(icon);
        }
        else
        {
            wxImage image = wxBitmap(icon).ConvertToImage();
            image.Rescale(size, size, wxIMAGE_QUALITY_NORMAL);
            images->Add(wxBitmap(image, -1));
        }
    }
    AssignImageList(images);
}

void CTreeCtrl::AddScopes()
{
    const wxTreeItemId root =
        AddRoot("Qel Scopes", IMAGE_FOLDER, IMAGE_FOLDER, new CTreeItemData("NULL", "NULL", "NULL", "NULL"));
    SetItemImage(root, IMAGE_FOLDER_OPEN, wxTreeItemIcon_Expanded);
    for (const QelNameRow& scope : g_qelScopeTable)
    {
        const wxTreeItemId scopeItem = AppendImageItem(IMAGE_FOLDER, root, WxFromStd(scope.name), nullptr);
        TypeItems* types = new TypeItems;
        for (const QelNameRow& type : g_qelTypeTable)
            (*types)[type.code] = AppendImageItem(IMAGE_FOLDER, scopeItem, WxFromStd(type.name), nullptr);
        m_scopeItems[scope.code] = types;
    }
    ExpandAll();
    ExpandEmptyTypeItems();
    if (m_parent)
        m_parent->SetFocus();
}

// The generic tree of this toolkit does not expand an item without children,
// so the type items would show the units of the first scan collapsed. Marked
// as having children for the moment of the expansion, they keep the expanded
// state for the units appended later.
void CTreeCtrl::ExpandEmptyTypeItems()
{
    for (const auto& scope : m_scopeItems)
        for (const auto& type : *scope.second)
        {
            if (GetChildrenCount(type.second, false) != 0 || IsExpanded(type.second))
                continue;
            SetItemHasChildren(type.second, true);
            Expand(type.second);
            SetItemHasChildren(type.second, false);
        }
}

wxTreeItemId CTreeCtrl::AppendImageItem(int image, const wxTreeItemId& parent, const wxString& text,
                                        wxTreeItemData* data)
{
    return AppendItem(parent, text, image, image + 1, data);
}

wxTreeItemId CTreeCtrl::FindTypeItem(int32_t scope, int32_t type) const
{
    ScopeItems::const_iterator types = m_scopeItems.find(scope);
    if (types == m_scopeItems.end())
        return wxTreeItemId();
    TypeItems::const_iterator item = types->second->find(type);
    return item == types->second->end() ? wxTreeItemId() : item->second;
}

void CTreeCtrl::DeleteUnitItems()
{
    for (const auto& scope : m_scopeItems)
        for (const auto& type : *scope.second)
            DeleteChildren(type.second);
}

void CTreeCtrl::LoadQelDirectories(const wxArrayString& dirs)
{
    KVR_HANDLE engine = nullptr;
    if (KVR_CreateKelvanor(&engine) < 0)
        return;

    // Destroyed at once when the scan ends, not later at idle time: before
    // the main loop runs the dialog has an event loop of its own, which must
    // still be the active one when the dialog goes.
    std::unique_ptr<wxProgressDialog> progress(
        new wxProgressDialog(PaddedText("Loading Qel ...."), PaddedText("Please Wait"), 100, this,
                             wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME | wxPD_SMOOTH));
    wxMilliSleep(100);
    DeleteUnitItems();

    for (const wxString& dir : dirs)
    {
        const std::vector<std::string> files = ListUnitFiles(StdFromWx(dir));
        progress->Update(0, dir);
        for (size_t i = 0; i < files.size(); ++i)
        {
            progress->Update(ProgressValue(i, files.size()), wxEmptyString);
            QEL_HANDLE unit = 0;
            if (KVR_AddQel(engine, files[i], &unit) < 0)
                continue;
            QEL_INFO* info = nullptr;
            if (KVR_GetQelInfo(engine, unit, &info) < 0 || !info)
                continue;
            const wxTreeItemId typeItem = FindTypeItem(info->scope, info->type);
            if (typeItem.IsOk())
            {
                const wxString name = WxFromStd(info->name);
                AppendImageItem(IMAGE_UNIT, typeItem, name,
                                new CTreeItemData(name, WxFromStd(files[i]), WxFromStd(info->version),
                                                  WxFromStd(info->author)));
            }
            KVR_RemoveQel(engine, unit);
        }
    }
    KVR_ReleaseKelvanor(engine);

    if (m_parent)
        m_parent->SetFocus();
    progress.reset();
}

int CTreeCtrl::OnCompareItems(const wxTreeItemId& item1, const wxTreeItemId& item2)
{
    return m_reverseSort ? wxTreeCtrl::OnCompareItems(item2, item1) : wxTreeCtrl::OnCompareItems(item1, item2);
}

void CTreeCtrl::OnBeginDrag(wxTreeEvent& event)
{
    const wxTreeItemId item = event.GetItem();
    if (item == GetRootItem())
        return;
    if (item.IsOk())
    {
        if (CTreeItemData* data = dynamic_cast<CTreeItemData*>(GetItemData(item)))
            RunTextDrag(data->GetPath());
    }
    event.Veto();
}

void CTreeCtrl::RunTextDrag(const wxString& text)
{
    wxTextDataObject data(text);
    wxDropSource source(this);
    source.SetData(data);
    source.DoDragDrop(wxDrag_DefaultMove);
}

void CTreeCtrl::OnVetoEvent(wxTreeEvent& event)
{
    event.Veto();
    // The generic tree of this toolkit takes a handled key-down event as
    // consumed and would not move the selection; passing it on keeps the
    // keyboard navigation that the native tree keeps.
    event.Skip();
}

void CTreeCtrl::OnItemMenu(wxTreeEvent& event)
{
    event.Skip();
}

// The generic tree of this toolkit takes the Menu key for an item-menu
// event of its own, so the keyboard's context-menu request never comes;
// Shift+F10 does come, as a context-menu event without a position. The Menu
// key is made the same request.
void CTreeCtrl::OnKeyDown(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if ((key == WXK_MENU || key == WXK_WINDOWS_MENU) && !event.HasAnyModifiers())
    {
        wxContextMenuEvent request(wxEVT_CONTEXT_MENU, GetId(), wxDefaultPosition);
        request.SetEventObject(this);
        GetEventHandler()->ProcessEvent(request);
        return;
    }
    event.Skip();
}

void CTreeCtrl::OnContextMenu(wxContextMenuEvent& event)
{
    wxPoint point = event.GetPosition();
    wxTreeItemId item;
    if (point == wxDefaultPosition)
    {
        // From the keyboard: at the right end and top of the selected label.
        if (!HasFlag(wxTR_MULTIPLE))
        {
            item = GetSelection();
            wxRect rect;
            if (item.IsOk() && GetBoundingRect(item, rect, true))
                point = wxPoint(rect.x + rect.width - 1, rect.y);
        }
    }
    else
    {
        point = ScreenToClient(point);
        int flags = 0;
        item = HitTest(point, flags);
    }
    ShowMenu(item, point);
}

void CTreeCtrl::ShowMenu(wxTreeItemId item, const wxPoint& point)
{
    if (!item.IsOk())
        return;
    CTreeItemData* data = dynamic_cast<CTreeItemData*>(GetItemData(item));
    if (!data)
        return;
    wxMenu menu(data->GetName());
    menu.Append(ID_QEL_INFO_VERSION, "Version: " + data->GetVersion(), wxEmptyString);
    menu.Append(ID_QEL_INFO_AUTHOR, "Author: " + data->GetAuthor(), wxEmptyString);
    menu.Append(ID_QEL_INFO_PATH, "Path: " + data->GetPath(), wxEmptyString);
    RunPopupMenu(menu, point);
}

void CTreeCtrl::RunPopupMenu(wxMenu& menu, const wxPoint& point)
{
    PopupMenu(&menu, point);
}
