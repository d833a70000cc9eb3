/*
 * Fills the Skins page with one row per skin name, in the skin manager's order, and selects the
 * stored default. Apply stores the selected row's name as the default skin.
 */
#include "shell/prefs/CSettingDlg_Skin.h"

#include "core/log/Trace.h"
#include "service/config/QuilloConfig.h"
#include "service/skins/SkinManager.h"
#include "shell/prefs/PageControls.h"
#include "shell/prefs/ReportList.h"

#include <QTreeWidget>
#include <QVBoxLayout>

namespace Vuxo {

CSettingDlg_Skin::CSettingDlg_Skin(OptionEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_environment(environment) {
    auto* layout = new QVBoxLayout(this);
    m_skins = WithId(MakeReportList(this, {{"스킨", 275}}), kSkinListId);
    layout->addWidget(m_skins);

    const std::string defaultSkin = m_environment.config.defaultSkin.Get();
    int selected = 0;
    // ListSkinNames is in ascending order already.
    for (const std::string& name : m_environment.skins.ListSkinNames()) {
        auto* item = new QTreeWidgetItem(m_skins, {QString::fromStdString(name)});
        if (name == defaultSkin) {
            // A later duplicate name overrides an earlier match. With no match `selected` stays 0,
            // the first row.
            selected = m_skins->indexOfTopLevelItem(item);
        }
    }
    // An empty list gets -1, no selection.
    SelectListRow(*m_skins, m_skins->topLevelItemCount() > 0 ? selected : -1);
}

void CSettingDlg_Skin::Apply() {
    const int row = SelectedListRow(*m_skins);
    // With no row selected, an empty name is stored as the default skin.
    const std::string name = row >= 0 ? m_skins->topLevelItem(row)->text(0).toStdString() : std::string();
    m_environment.config.defaultSkin.Set(name); // the server applies it (QuilloServer::ApplySettings)
}

} // namespace Vuxo
