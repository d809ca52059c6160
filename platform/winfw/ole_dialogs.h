// The OLE dialogs: Insert Object, Paste Special, Links, Change Icon,
// Convert and the update of a document's links. Each is a modal dialog of
// the layer's dialog manager; on the null display, once what was queued for
// it (typed keys, posted commands) has been taken, it ends as cancelled and
// says so in WIN16_LOG, as the common dialogs do.
#pragma once

#include <string>
#include <vector>

#include "platform/winfw/ole_client_item.h"
#include "platform/winfw/ole_transfer.h"

namespace win16 {
struct DialogTemplate;
}

namespace winfw {

using win16::WORD;

class COleDialog : public CCmdTarget {
 public:
  explicit COleDialog(CWnd* parent) : m_pParentWnd(parent) {}
  // IDOK or IDCANCEL (what ended the dialog).
  virtual int DoModal();

  CWnd* m_pParentWnd;

 protected:
  virtual const win16::DialogTemplate& Template() const = 0;
  virtual void OnInit(HWND dialog) = 0;
  // A command of the dialog; true when it ends it with *result.
  virtual bool OnCommand(HWND dialog, WORD id, WORD code, int* result) = 0;
  // What the null display's log says of the dialog as it ends.
  virtual std::string Describe(HWND dialog) const = 0;

  static BOOL DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
};

// One class of the registration database that can be inserted: a program
// id with an "Insertable" key and its class id.
struct InsertableClass {
  ole::CLSID clsid;
  std::string prog_id;
  std::string name;
};
// Every insertable class, by name.
std::vector<InsertableClass> InsertableClasses();

constexpr win16::DWORD IOF_SELECTCREATENEW = 0x0004, IOF_SELECTCREATEFROMFILE = 0x0008,
                       IOF_CHECKLINK = 0x0010, IOF_CHECKDISPLAYASICON = 0x0020;

class COleInsertDialog : public COleDialog {
 public:
  enum Selection { createNewItem = 0, insertFromFile = 1, linkToFile = 2 };
  explicit COleInsertDialog(win16::DWORD flags = IOF_SELECTCREATENEW, CWnd* parent = nullptr);

  Selection GetSelectionType() const { return selection_; }
  ole::CLSID GetClassID() const { return clsid_; }
  CString GetPathName() const { return path_.c_str(); }
  uint32_t GetDrawAspect() const { return icon_ ? ole::DVASPECT_ICON : ole::DVASPECT_CONTENT; }
  // Makes the object the user chose in the item; false when it cannot.
  BOOL CreateItem(COleClientItem* item);

 protected:
  const win16::DialogTemplate& Template() const override;
  void OnInit(HWND dialog) override;
  bool OnCommand(HWND dialog, WORD id, WORD code, int* result) override;
  std::string Describe(HWND dialog) const override;

 private:
  win16::DWORD flags_;
  std::vector<InsertableClass> classes_;
  Selection selection_ = createNewItem;
  ole::CLSID clsid_;
  std::string path_;
  bool icon_ = false;
};

constexpr win16::DWORD PSF_SELECTPASTE = 0x0002, PSF_SELECTPASTELINK = 0x0004, PSF_CHECKDISPLAYASICON = 0x0008;
constexpr win16::DWORD TYMED_HGLOBAL = 1, TYMED_ISTORAGE = 8, TYMED_MFPICT = 32;

class COlePasteSpecialDialog : public COleDialog {
 public:
  enum Selection { pasteLink = 1, pasteNormal = 2, pasteOther = 3, pasteStatic = 4 };
  // Without data: what the clipboard holds.
  explicit COlePasteSpecialDialog(win16::DWORD flags = PSF_SELECTPASTE, COleDataObject* data = nullptr,
                                  CWnd* parent = nullptr);
  ~COlePasteSpecialDialog() override;

  // An entry: the format, named by the string `name_id` of the program
  // ("name\nresult text"), offered for paste and, with link, for paste link.
  void AddFormat(win16::UINT format, win16::DWORD tymed, win16::UINT name_id, BOOL enable_icon, BOOL link);
  void AddFormat(const ole::FORMATETC& format, const std::string& name, const std::string& result, BOOL link);
  // The embedding, the link, and the picture, after the program's own entries.
  void AddStandardFormats(BOOL link = 1);

  Selection GetSelectionType() const;
  // The entry chosen (its index among those added, -1: none) and its format.
  int GetPasteIndex() const { return chosen_; }
  win16::UINT GetSelectedFormat() const;
  bool GetPasteLink() const { return link_chosen_; }
  uint32_t GetDrawAspect() const { return icon_ ? ole::DVASPECT_ICON : ole::DVASPECT_CONTENT; }
  COleDataObject* GetDataObject() { return data_; }
  // Makes the chosen object (embedded, linked or static) in the item; false
  // for a format the dialog cannot make an object of.
  BOOL CreateItem(COleClientItem* item);

 protected:
  const win16::DialogTemplate& Template() const override;
  void OnInit(HWND dialog) override;
  bool OnCommand(HWND dialog, WORD id, WORD code, int* result) override;
  std::string Describe(HWND dialog) const override;

 private:
  struct Entry {
    ole::FORMATETC format;
    std::string name, result;
    bool link = false;
  };
  // The entries the data offers for the chosen kind of paste, as listed.
  void FillList(HWND dialog);

  win16::DWORD flags_;
  COleDataObject own_data_;
  COleDataObject* data_;
  std::vector<Entry> entries_;
  std::vector<int> listed_;
  int chosen_ = -1;
  bool link_chosen_ = false;
  bool icon_ = false;
};

// The document's links: update, change the source, break (the item keeps
// its picture as a static object).
class COleLinksDialog : public COleDialog {
 public:
  COleLinksDialog(COleDocument* document, CWnd* parent = nullptr);

 protected:
  const win16::DialogTemplate& Template() const override;
  void OnInit(HWND dialog) override;
  bool OnCommand(HWND dialog, WORD id, WORD code, int* result) override;
  std::string Describe(HWND dialog) const override;

 private:
  void Fill(HWND dialog);
  COleClientItem* Selected(HWND dialog) const;
  COleDocument* document_;
  std::vector<COleClientItem*> links_;
};

// Updates every link of the document (embeddings too when asked) while it
// shows how far it is; Stop ends it early. IDOK when all were updated,
// IDCANCEL when stopped or one failed.
class COleUpdateDialog : public COleDialog {
 public:
  explicit COleUpdateDialog(COleDocument* document, BOOL update_unknown = 1, BOOL update_links = 1,
                            BOOL update_embeddings = 0, CWnd* parent = nullptr);
  int DoModal() override;
  // The items DoModal would update.
  int Count() const { return static_cast<int>(items_.size()); }

 protected:
  const win16::DialogTemplate& Template() const override;
  void OnInit(HWND dialog) override;
  bool OnCommand(HWND dialog, WORD id, WORD code, int* result) override;
  std::string Describe(HWND dialog) const override;

 private:
  std::vector<COleClientItem*> items_;
  size_t done_ = 0;
  bool failed_ = false;
};

// The item's icon: its current one, the class's standard one, with the
// label the user gives.
class COleChangeIconDialog : public COleDialog {
 public:
  explicit COleChangeIconDialog(COleClientItem* item, win16::DWORD flags = 0, CWnd* parent = nullptr);
  // Gives the item the chosen icon; false when none could be made.
  BOOL DoChangeIcon(COleClientItem* item);
  CString GetLabel() const { return label_.c_str(); }

 protected:
  const win16::DialogTemplate& Template() const override;
  void OnInit(HWND dialog) override;
  bool OnCommand(HWND dialog, WORD id, WORD code, int* result) override;
  std::string Describe(HWND dialog) const override;

 private:
  COleClientItem* item_;
  std::string label_;
};

// Converts the item's object to another insertable class (or has it
// activated as one), optionally shown as an icon.
class COleConvertDialog : public COleDialog {
 public:
  enum Selection { noConversion = 0, convertItem = 1, activateAs = 2 };
  explicit COleConvertDialog(COleClientItem* item, win16::DWORD flags = 0, const ole::CLSID* clsid = nullptr,
                             CWnd* parent = nullptr);
  Selection GetSelectionType() const { return selection_; }
  ole::CLSID GetClassID() const { return clsid_; }
  BOOL DoConvert(COleClientItem* item);

 protected:
  const win16::DialogTemplate& Template() const override;
  void OnInit(HWND dialog) override;
  bool OnCommand(HWND dialog, WORD id, WORD code, int* result) override;
  std::string Describe(HWND dialog) const override;

 private:
  COleClientItem* item_;
  std::vector<InsertableClass> classes_;
  Selection selection_ = noConversion;
  ole::CLSID clsid_;
  bool icon_ = false;
};

}  // namespace winfw
