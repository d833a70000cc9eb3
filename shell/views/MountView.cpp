/*
 * Implements the share list view over MountListModel and MountItemDelegate. Selection changes the
 * user makes emit shareSelected. Changes the view makes itself run while m_quietSelection is set,
 * and QScopedValueRollback restores the flag on leaving scope, so those changes stay silent. An
 * application-wide focus watcher notices when focus leaves the list and its children. A rename
 * starts in BeginRename, and the editor's Close reaches FinishRename, which hands the name to
 * RenameItem to check it and ask the mount manager.
 */
#include "shell/views/MountView.h"

#include "core/i18n/LocalizationStringTable.h"
#include "core/log/Trace.h"
#include "service/mounts/Mount.h"
#include "service/mounts/MountManager.h"
#include "shell/platform/MessageBoxes.h"
#include "shell/platform/ShellText.h"
#include "shell/views/MountInPlaceEdit.h"
#include "shell/views/MountItemDelegate.h"
#include "shell/views/MountListModel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>

#include <algorithm>

namespace Vuxo {
namespace {

// Characters a share name may not hold; the mount manager refuses a few more (control characters).
constexpr char16_t kForbiddenNameCharacters[] = u"\"*/:<>?\\|";

// A string view built from the array stops at its terminating null, so only the listed characters
// count; each UTF-16 unit of the name is looked up in it.
bool HasForbiddenCharacter(const QString& name) {
    return std::any_of(name.begin(), name.end(), [](QChar c) {
        return std::u16string_view(kForbiddenNameCharacters).find(c.unicode()) != std::u16string_view::npos;
    });
}

} // namespace

CMountView::CMountView(QWidget* parent) : QListView(parent), m_model(new MountListModel(this)) {
    setModel(m_model);
    setItemDelegate(new MountItemDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, &CMountView::OnFocusChanged);
}

CMountView::~CMountView() {
    // The base destructors move the focus away: neither the list nor an open editor (a child that goes
    // with it, without renaming) may hear of it any more.
    disconnect(m_focusConnection);
    if (m_editor) {
        m_editor->Abandon();
    }
}

bool CMountView::AddMount(const std::string& localPath, const std::string& alias) {
    m_model->Append(alias, localPath);
    return true;
}

void CMountView::DeleteItem(int index) {
    m_model->Remove(index);
}

int CMountView::GetItemCount() const {
    return m_model->rowCount();
}

std::string CMountView::GetItemAlias(int index) const {
    return m_model->GetAlias(index);
}

std::string CMountView::GetItemLocalPath(int index) const {
    return m_model->GetLocalPath(index);
}

int CMountView::GetItemImageIndex(int index) const {
    return m_model->GetImageIndex(index);
}

std::vector<int> CMountView::GetSelectedIndices() const {
    std::vector<int> rows;
    // Sorting and then dropping adjacent duplicates gives each row once, in ascending order,
    // whatever order the selection model reports.
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

std::vector<std::string> CMountView::GetSelectedAliases() const {
    std::vector<std::string> aliases;
    for (int row : GetSelectedIndices()) {
        aliases.push_back(m_model->GetAlias(row));
    }
    return aliases;
}

void CMountView::SelectOnly(int index) {
    QModelIndex item = m_model->index(index);
    if (!item.isValid()) {
        return;
    }
    // selectionChanged returns early while the flag is set, so this change emits nothing.
    QScopedValueRollback<bool> quiet(m_quietSelection, true);
    selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
}

void CMountView::selectAll() {
    QScopedValueRollback<bool> quiet(m_quietSelection, true);
    QListView::selectAll();
}

void CMountView::ClearSelectionQuietly() {
    QScopedValueRollback<bool> quiet(m_quietSelection, true);
    selectionModel()->clearSelection();
}

void CMountView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QListView::selectionChanged(selected, deselected);
    if (m_quietSelection) {
        return;
    }
    // Only the current item is reported, so with several items selected the frame hears about the
    // one made current.
    QModelIndex current = currentIndex();
    if (current.isValid()) {
        emit shareSelected(QString::fromUtf8(m_model->GetAlias(current.row())));
    }
}

bool CMountView::OwnsWidget(const QWidget* widget) const {
    return widget != nullptr && (widget == this || isAncestorOf(widget));
}

void CMountView::OnFocusChanged(QWidget* old, QWidget* now) {
    // The rename editor is part of the list: moving into it or back is no loss of focus.
    if (!OwnsWidget(old) || OwnsWidget(now)) {
        return;
    }
    if (!m_keepSelection) {
        ClearSelectionQuietly();
    }
    if (now == nullptr || now != m_addressBox) {
        emit rootAddressRequested();
    }
}

void CMountView::SelectItemAtPoint(const QPoint& pos) {
    QModelIndex hit = indexAt(pos);
    if (!hit.isValid() || selectionModel()->isSelected(hit)) {
        return;
    }
    QScopedValueRollback<bool> quiet(m_quietSelection, true);
    selectionModel()->setCurrentIndex(hit, QItemSelectionModel::ClearAndSelect);
}

QMenu* CMountView::CreateContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    if (!selectionModel()->selectedIndexes().isEmpty()) {
        menu->setObjectName(QStringLiteral("Default"));
        for (QAction* action : m_menuActions) {
            if (action != nullptr) {
                menu->addAction(action);
            } else {
                menu->addSeparator();
            }
        }
    } else {
        menu->setObjectName(QStringLiteral("Warning"));
        menu->addAction(ShellText("한 개 이상의 항목을 선택해주세요"))->setEnabled(false);
    }
    return menu;
}

void CMountView::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Mouse) {
        // Only a menu opened by the mouse selects under the pointer; the event position is in the
        // view's coordinates, and indexAt wants the viewport's. A keyboard menu uses the existing
        // selection.
        SelectItemAtPoint(viewport()->mapFrom(this, event->pos()));
    }
    QMenu* menu = CreateContextMenu(this);
    // popup does not block, so the menu deletes itself once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void CMountView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    emit settingsRequested();
}

void CMountView::BeginRename() {
    std::vector<int> selected = GetSelectedIndices();
    if (selected.size() != 1) {
        return; // the rename applies to exactly one share
    }
    QModelIndex item = m_model->index(selected.front());
    scrollTo(item);
    QRect itemRect = visualRect(item);
    // With no visible rect to place it over, no editor opens.
    if (!item.isValid() || !itemRect.isValid()) {
        return;
    }
    // Any editor still open closes first without renaming; its Close goes through FinishRename,
    // which clears m_editor and schedules the old editor's deletion.
    CancelRename();
    auto* editor = new CInPlaceEdit(*this, item, QString::fromUtf8(m_model->GetAlias(item.row())));
    editor->setFont(font());
    // Over the name line, 10 pixels short of the item's visible right edge.
    const int left = itemRect.left() + 56;
    // Example with the item at x 0 and right edge 299 in a 250-pixel viewport: right is 239 and
    // the width 183. In an 80-pixel viewport right is 69, and the width falls back to 40.
    const int right = std::min(itemRect.right(), viewport()->width() - 1) - 10;
    const int width = std::max(40, right - left);
    editor->setGeometry(left, itemRect.top() + 2, width, std::max(18, editor->sizeHint().height()));
    m_editor = editor;
    editor->show();
    editor->setFocus();
    editor->selectAll();
}

bool CMountView::IsRenaming() const {
    return m_editor && !m_editor->IsClosed();
}

void CMountView::CancelRename() {
    if (m_editor) {
        m_editor->Close(false);
    }
}

CMountView::CInPlaceEdit* CMountView::GetRenameEditor() const {
    return m_editor.data();
}

void CMountView::FinishRename(CInPlaceEdit* editor, bool commit) {
    // m_editor may already point at a newer editor; only the matching one is released.
    if (m_editor == editor) {
        m_editor = nullptr;
    }
    // Item and text can still be read here, because deleteLater frees the editor only after
    // control returns to the event loop.
    QPersistentModelIndex item = editor->GetItem();
    QString newName = editor->text();
    if (editor->hasFocus()) {
        // Focus moves to the list before the editor hides, so OnFocusChanged sees a move inside
        // the list. It then neither clears the selection nor asks for the root address, as it
        // could if hiding passed the focus elsewhere.
        setFocus(Qt::OtherFocusReason); // the list keeps the focus the editor had
    }
    editor->hide();
    editor->deleteLater();
    // A persistent index that became invalid means the share left the list during the edit, so
    // nothing is renamed.
    if (commit && item.isValid()) {
        RenameItem(item.row(), newName);
    }
}

void CMountView::Refuse(const char* text) {
    if (m_boxes != nullptr) {
        m_boxes->Show(this, ShellText(text), ShellText("이름 변경 실패"), BoxIcon::Warning, BoxButtons::Ok);
    } else {
        ShowQtMessageBox(this, ShellText(text), ShellText("이름 변경 실패"), BoxIcon::Warning,
                         BoxButtons::Ok);
    }
}

bool CMountView::RenameItem(int index, const QString& newName) {
    if (index < 0 || index >= m_model->rowCount()) {
        return false;
    }
    if (newName.isEmpty()) {
        Refuse("공유 항목의 이름을 입력해 주십시오.");
        return false;
    }
    if (HasForbiddenCharacter(newName)) {
        Refuse("사용할 수 없는 문자가 공유 항목의 이름에 들어있습니다.");
        return false;
    }
    const std::string oldAlias = m_model->GetAlias(index);
    // Names are compared as UTF-8 bytes; an unchanged name returns false without a message or a
    // call to the manager.
    const std::string newAlias = newName.toStdString();
    if (oldAlias == newAlias) {
        return false;
    }
    if (m_mountManager == nullptr || !m_mountManager->RenameMount(oldAlias, newAlias)) {
        Refuse("공유 항목의 이름을 변경하지 못하였습니다.");
        return false;
    }
    Mount mount;
    // After the rename the manager's record supplies the path; when it can't be read back, the row
    // keeps its old path.
    std::string localPath =
        m_mountManager->GetMount(newAlias, mount) ? mount.localPath : m_model->GetLocalPath(index);
    m_model->Replace(index, newAlias, localPath);
    return true;
}

void CMountView::UpdateMount(const QString& oldName, const QString& newName) {
    int row = m_model->FindAlias(oldName.toStdString());
    if (row < 0) {
        // A missing row is only logged; the user sees no message.
        Trace(LOG_ALERT, "%s", Tr("자료 무결성 깨짐 - 공유 이름을 찾을 수 없습니다."));
        return;
    }
    RenameItem(row, newName);
}

} // namespace Vuxo
