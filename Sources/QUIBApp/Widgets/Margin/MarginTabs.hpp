#pragma once

// The contents of the margin's feature tabs: ask box, chat log, header, contacts and ligand.

#include <QLineEdit>
#include <QListView>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "QUIBApp/Session/Shell/ShellChat.hpp"
#include "QUIBApp/Widgets/Margin/MarginKit.hpp"
#include "QUIBData/Analysis/ContactTable.hpp"
#include "QUIBData/Analysis/Interactions.hpp"
#include "QUIBData/Analysis/LigandChoice.hpp"
#include "QUIBData/Analysis/LigandClick.hpp"
#include "QUIBData/Chemistry/ChemComponent.hpp"
#include "QUIBData/Model/PDBHeader.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// The one-line field that asks the chat or runs a statement.
class AskBox : public QWidget {
public:
    AskBox(const Theme& theme, std::function<void(const std::string&)> onAsk, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    QToolButton* sendButton() const { return send_; }
    // Takes the text as typed, empties the field, then asks.
    void submit();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    const Theme& theme_;
    std::function<void(const std::string&)> onAsk_;
    QLineEdit* field_;
    QToolButton* send_;
};

// The exchanges, oldest first: the question, its answer and where it came from.
class ChatLog : public QWidget {
public:
    ChatLog(const Theme& theme, const std::vector<ChatExchange>& chat, QWidget* parent = nullptr);
};

// The deposited header, one labelled row or block per fact.
class HeaderTab : public QWidget {
public:
    HeaderTab(const Theme& theme, const PDBHeader& header, QWidget* parent = nullptr);
};

// Contacts grouped by kind, "kind  count" over lines that open their residues.
// Lazy (a list view with a delegate) on screen; every line built for a snapshot.
class ContactsTab : public QWidget {
public:
    ContactsTab(const Theme& theme, const std::vector<ContactTable::Row>& rows, bool snapshot, MarginCallbacks calls,
                QWidget* parent = nullptr);
    // The click on a line: its residues, else its statement, else nothing.
    static void activate(const ContactTable::Row& row, const MarginCallbacks& calls);
};

class LigandCard;

// The ligand chooser, the candidate's line, its depiction and its reason.
class LigandTab : public QWidget {
public:
    struct Inputs {
        const std::vector<LigandChoice::Candidate>* ligands = nullptr;
        std::int64_t index = 0;
        const ChemComponent* component = nullptr;
        std::optional<std::string> failure;
        const std::vector<LigandContacts::Halo>* halos = nullptr;
        const std::vector<Interactions::Kind>* interactions = nullptr;
        const Structure* structure = nullptr;
        bool expanded = false;
    };
    LigandTab(const Theme& theme, Inputs inputs, MarginCallbacks calls, QWidget* parent = nullptr);
    QLabel* counter() const { return counter_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    // A click on a depicted atom of the candidate in view.
    void pickAtom(const std::string& atomName);

private:
    Inputs in_;
    MarginCallbacks calls_;
    QLabel* counter_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
};

} // namespace quib
