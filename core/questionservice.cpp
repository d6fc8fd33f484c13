/*
 * Keeps one process-wide question function, created on first use, and sends both asking and
 * telling through it.
 */
#include "core/questionservice.h"

#include "core/hookledger.h"

#include <QDebug>

VQuestionServices& questionServices()
{
    static VQuestionServices services;
    return services;
}

int askOperator(const VQuestion& question)
{
    const VQuestionServices& s = questionServices();
    if (!s.ask) {
        qWarning().noquote() << "Nobody to ask:" << question.title << question.text << "; the answer is No";
        return VQuestion::No;
    }
    return s.ask(question);
}

void tellOperator(VQuestion::Kind kind, const QString& title, const QString& text)
{
    // Going through askOperator means an unset service still logs the message; the returned answer
    // is dropped.
    askOperator({kind, title, text, VQuestion::Ok, VQuestion::NoButton});
}


// The hooks above, in the hook ledger.
namespace {

// decltype(auto) returns the service itself, not a copy.
const VHookGroup kCoreQuestionHooks(
    "core.question",
    []() -> decltype(auto) { return questionServices(); },
    OST_HOOK(VQuestionServices, ask));

}  // namespace
