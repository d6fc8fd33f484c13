#pragma once
// Answers the operator's questions (core/questionservice.h) for a test: while
// it lives every question is recorded in asked and answered with answer (No
// unless the test sets another), or by reply when that is set; the service in
// place before comes back when it goes. Its answers mean what the program's
// message box means: the code of the button the operator would have pressed.
#include "core/questionservice.h"

#include <functional>
#include <vector>

class QuestionAnswers
{
public:
    QuestionAnswers() : m_previous(questionServices())
    {
        questionServices().ask = [this](const VQuestion& question) {
            asked.push_back(question);
            return reply ? reply(question) : answer;
        };
    }
    ~QuestionAnswers() { questionServices() = m_previous; }
    QuestionAnswers(const QuestionAnswers&) = delete;
    QuestionAnswers& operator=(const QuestionAnswers&) = delete;

    // "title|text" of every question so far.
    std::vector<QString> shown() const
    {
        std::vector<QString> texts;
        for (const VQuestion& q : asked)
            texts.push_back(q.title + QStringLiteral("|") + q.text);
        return texts;
    }

    std::vector<VQuestion> asked;
    int answer = VQuestion::No;
    std::function<int(const VQuestion&)> reply;

private:
    VQuestionServices m_previous;
};
