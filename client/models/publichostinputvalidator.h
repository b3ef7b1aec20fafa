#pragma once

#include <QValidator>

namespace corvel {

// The keystroke filter of the public host field of the messenger proxies'
// settings: refuses what can never become a host name or an address, and
// leaves the finished check to the settings model.
class PublicHostInputValidator : public QValidator
{
    Q_OBJECT
public:
    explicit PublicHostInputValidator(QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
};

} // namespace corvel
