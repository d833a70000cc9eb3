/*
 * Paints each share row by hand. It draws a flat background that changes when the row is selected,
 * and the share icon centred in a left column. The alias goes in a demi-bold copy of the view
 * font, with the local path under it in grey. A one-pixel separator follows and, when the row has
 * focus, the style's focus frame. sizeHint uses the same fonts and margins, so the height it
 * reports fits the two text lines as paint stacks them.
 */
#include "shell/views/MountItemDelegate.h"

#include "shell/views/ViewRoles.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace Vuxo {
namespace {

const QColor kSelectedBackground(0xD9, 0xE2, 0xFA);
const QColor kBackground(0xFF, 0xFF, 0xFF);
const QColor kNameColour(0x00, 0x00, 0x00);
const QColor kPathColour(0x99, 0x99, 0x99);
const QColor kSeparatorColour(0xCC, 0xCC, 0xCC);

constexpr int kTopMargin = 4;

QFont NameFont(const QFont& base) {
    QFont font(base);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

MountItemDelegate::MountItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void MountItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const QRect rect = option.rect;
    const bool enabled = option.state.testFlag(QStyle::State_Enabled);
    // A disabled view never paints a row as selected, even when the selection model has it
    // selected.
    const bool selected = option.state.testFlag(QStyle::State_Selected) && enabled;

    // save and the clip keep the font, pen and any text that runs past the right edge from leaking
    // into neighbouring items; restore at the end undoes them.
    painter->save();
    painter->setClipRect(rect);
    painter->fillRect(rect, selected ? kSelectedBackground : kBackground);

    // The icon, centred in the first kTextLeft pixels.
    QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    QRect iconRect(rect.left() + (kTextLeft - kIconSize) / 2, rect.top() + (rect.height() - kIconSize) / 2,
                   kIconSize, kIconSize);
    icon.paint(painter, iconRect, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);

    // Name in bold, local path in grey under it; clipped at the right edge, never elided.
    const QFont nameFont = NameFont(option.font);
    const int nameHeight = QFontMetrics(nameFont).height();
    const int pathHeight = QFontMetrics(option.font).height();
    const int textLeft = rect.left() + kTextLeft;
    const int textWidth = std::max(0, rect.right() - textLeft);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextExpandTabs;

    painter->setFont(nameFont);
    // In a disabled view the name takes the path's grey too.
    painter->setPen(enabled ? kNameColour : kPathColour);
    painter->drawText(QRect(textLeft, rect.top() + kTopMargin, textWidth, nameHeight), flags,
                      index.data(kShareAliasRole).toString());
    painter->setFont(option.font);
    painter->setPen(kPathColour);
    painter->drawText(QRect(textLeft, rect.top() + kTopMargin + nameHeight, textWidth, pathHeight), flags,
                      index.data(kShareLocalPathRole).toString());

    // Separator on the item's last pixel row.
    painter->setPen(QPen(kSeparatorColour, 1));
    painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());

    if (option.state.testFlag(QStyle::State_HasFocus)) {
        QStyleOptionFocusRect focus;
        // The frame is one pixel shorter so it leaves the separator row visible.
        focus.rect = rect.adjusted(0, 0, 0, -1);
        focus.state = option.state;
        focus.backgroundColor = selected ? kSelectedBackground : kBackground;
        const QWidget* widget = option.widget;
        // Falls back to the application style when the option carries no widget.
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    painter->restore();
}

QSize MountItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int nameHeight = QFontMetrics(NameFont(option.font)).height();
    const int pathHeight = QFontMetrics(option.font).height();
    const int height = std::max(kMinItemHeight, kTopMargin * 2 + nameHeight + pathHeight + 1);
    QFontMetrics nameMetrics(NameFont(option.font));
    QFontMetrics pathMetrics(option.font);
    // Width is the text column's offset plus the wider of the two strings, each measured in its
    // own font.
    const int width =
        kTextLeft + std::max(nameMetrics.horizontalAdvance(index.data(kShareAliasRole).toString()),
                             pathMetrics.horizontalAdvance(index.data(kShareLocalPathRole).toString()));
    return QSize(width, height);
}

} // namespace Vuxo
