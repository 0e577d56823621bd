// The edit control's upper case and length limit, kept as the platform's edit keeps them.
#include "framework/qt/QtLimitedEdit.h"

#include <algorithm>

namespace morvex::fw::qt {

EditValidator::EditValidator(bool upperCase, QLineEdit* edit)
    : QValidator(edit), m_upperCase(upperCase) {
    // The edit's text has already changed when validate() runs; remember the last
    // accepted text to tell what was inserted.
    QObject::connect(edit, &QLineEdit::textChanged, this,
                     [this](const QString& text) { m_accepted = text; });
}

QValidator::State EditValidator::validate(QString& input, int& pos) const {
    if (m_upperCase) {
        input = input.toUpper();
    }
    if (!m_honourLimit || m_limit <= 0 || input.size() <= m_limit) {
        return Acceptable;
    }
    // The inserted text ends at the caret; what follows it and what precedes the
    // insertion are the text as it was.
    const qsizetype tail = input.size() - pos;
    const qsizetype headMost = std::clamp<qsizetype>(m_accepted.size() - tail, 0, pos);
    qsizetype head = 0;
    while (head < headMost && input[head] == m_accepted[head]) {
        ++head;
    }
    const qsizetype keep = std::clamp<qsizetype>(m_limit - tail, head, pos);
    if (keep == pos) {
        return Acceptable;  // nothing inserted: a deletion, or the text as it stands
    }
    input = input.left(keep) + input.mid(pos);
    pos = static_cast<int>(keep);
    // Nothing of it fits: refused whole, as a key past the limit is.
    return input == m_accepted ? Invalid : Acceptable;
}

EditValidator* ValidatorOf(QLineEdit* edit) {
    return dynamic_cast<EditValidator*>(const_cast<QValidator*>(edit->validator()));
}

}  // namespace morvex::fw::qt
