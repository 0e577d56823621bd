// The edit control's upper case and length limit, kept as the platform's edit keeps them.
#pragma once

#include <QLineEdit>
#include <QValidator>

namespace morvex::fw::qt {

// Unlike QLineEdit::setMaxLength, a limit applies only to what the user inserts: a longer
// text the program puts there stays whole, so a too-long value still reaches the length
// check instead of being cut silently. An insertion (a key, a paste) keeps what was there
// and as much of the inserted text as fits; a paste into a selection replaces it.
class EditValidator final : public QValidator {
  public:
    EditValidator(bool upperCase, QLineEdit* edit);

    void SetLimit(int limit) { m_limit = limit; }
    // Off while the program sets the text.
    void HonourLimit(bool honour) { m_honourLimit = honour; }

    State validate(QString& input, int& pos) const override;

  private:
    bool m_upperCase;
    bool m_honourLimit = true;
    int m_limit = 0;
    QString m_accepted;
};

// The edit's validator, or null for an edit without one.
EditValidator* ValidatorOf(QLineEdit* edit);

}  // namespace morvex::fw::qt
