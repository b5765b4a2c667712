#pragma once

// What records and the backend client both speak: the JSON type of rows and
// the error every failing backend call throws. It sits below both, so that
// records never reach up into the network client.

#include <QString>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace sb {

// Keeps object key order and integer/decimal number forms.
using Json = nlohmann::ordered_json;

// Its message() is the backend's own text, which screens append to their prefixes.
class BackendError : public std::runtime_error
{
public:
    BackendError(int status, QString message, QString code = {}, Json details = nullptr);
    int status() const { return m_status; } // HTTP status; 0 when the backend was not reached
    QString message() const { return m_message; }
    QString code() const { return m_code; }           // e.g. "invalid_credentials", "PGRST116", "23505"
    const Json &details() const { return m_details; } // the decoded reply body, when there was one

private:
    int m_status;
    QString m_message;
    QString m_code;
    Json m_details;
};

// The text a screen appends to its prefix for any failure: the backend's own
// message for a BackendError, the exception's text otherwise; the refusals of
// a closed ration in the agent's words.
QString errorText(const std::exception &e);

// Whether a backend refused a write because the ration it names is closed
// (the same code and message from both backends).
bool isRationClosed(const std::exception &e);
// The agent's words for that refusal.
QString rationClosedText();

} // namespace sb
