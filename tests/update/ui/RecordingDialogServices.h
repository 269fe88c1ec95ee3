#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "update/ui/DialogServices.h"

namespace testing_support {

// Answers for the operator and records what the dialogs asked; never blocks.
class RecordingDialogServices : public DialogServices {
public:
    struct Message {
        QString text;
        MessageKind kind;
    };

    void ShowMessage(QWidget* /*parent*/, const QString& text, MessageKind kind) override {
        messages.push_back({text, kind});
    }
    bool AskOkCancel(QWidget* /*parent*/, const QString& text) override {
        questions.push_back(text);
        if (on_question) {
            on_question();
        }
        return answer_ok;
    }
    std::optional<QString> ChooseFile(QWidget* /*parent*/, const QString& title, const QString& initial_path,
                                      const QString& name_filters) override {
        titles.push_back(title);
        initial_paths.push_back(initial_path);
        filters.push_back(name_filters);
        return chosen_file;
    }
    bool OpenDocument(const QString& path) override {
        opened.push_back(path);
        return open_ok;
    }

    std::vector<Message> messages;
    std::vector<QString> questions;
    bool answer_ok = true;
    std::function<void()> on_question;  // runs while the question is "open"
    std::optional<QString> chosen_file;
    std::vector<QString> titles;
    std::vector<QString> initial_paths;
    std::vector<QString> filters;
    std::vector<QString> opened;
    bool open_ok = true;  // whether the desktop had a handler for the document
};

}  // namespace testing_support
