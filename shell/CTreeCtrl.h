// The unit library tree: "Qel Scopes", then one item per scope, one per type
// under every scope, and the units found in the unit directories under their
// scope and type. Dragging a unit carries its DLL path as text.
#ifndef KELVANOR_SHELL_CTREECTRL_H
#define KELVANOR_SHELL_CTREECTRL_H

#include <cstdint>
#include <map>
#include <wx/treectrl.h>

class wxMenu;

// The data of one unit item: what the engine's descriptor says and the DLL.
class CTreeItemData : public wxTreeItemData
{
public:
    CTreeItemData(const wxString& name, const wxString& path, const wxString& version, const wxString& author);
    ~CTreeItemData() override;

    wxString GetName() const { return m_name; }
    wxString GetVersion() const { return m_version; }
    wxString GetAuthor() const { return m_author; }
    wxString GetPath() const { return m_path; }

private:
    wxString m_name;
    wxString m_version;
    wxString m_author;
    wxString m_path;
};

class CTreeCtrl : public wxTreeCtrl
{
    wxDECLARE_DYNAMIC_CLASS(CTreeCtrl);

public:
    typedef std::map<int32_t, wxTreeItemId> TypeItems;
    typedef std::map<int32_t, TypeItems*> ScopeItems;

    // For dynamic creation only: creates no window.
    CTreeCtrl();
    CTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
    ~CTreeCtrl() override;

    // size -1 removes the image list; 0 reuses the last size.
    void CreateImageList(int size);
    void AddScopes();
    // Replaces every unit item with the units found in `dirs`, read through
    // an engine instance of the tree's own, made and released here.
    void LoadQelDirectories(const wxArrayString& dirs);
    // Appends a child with `image` and the selected image image + 1.
    wxTreeItemId AppendImageItem(int image, const wxTreeItemId& parent, const wxString& text, wxTreeItemData* data);
    int OnCompareItems(const wxTreeItemId& item1, const wxTreeItemId& item2) override;

    void OnBeginDrag(wxTreeEvent& event);
    void OnVetoEvent(wxTreeEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnItemMenu(wxTreeEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void ShowMenu(wxTreeItemId item, const wxPoint& point);

    // The type item of (scope, type); invalid when either code is unknown.
    wxTreeItemId FindTypeItem(int32_t scope, int32_t type) const;
    int GetImageSize() const { return m_imageSize; }

protected:
    // The two interactive loops, apart so that tests can stand in for them:
    // the drag of a unit's path and the information popup.
    virtual void RunTextDrag(const wxString& text);
    virtual void RunPopupMenu(wxMenu& menu, const wxPoint& point);

private:
    void DeleteUnitItems();
    void ExpandEmptyTypeItems();

    // The window given at construction; it gets the focus back after the
    // tree is built and after each reload. (Hides wxWindow's own m_parent,
    // which is the same window.)
    wxWindow* m_parent;
    ScopeItems m_scopeItems;
    int m_imageSize;
    bool m_reverseSort;

    wxDECLARE_EVENT_TABLE();
};

#endif
