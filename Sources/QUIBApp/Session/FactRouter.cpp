/*
 * Has the language model pick which listed entry a question is about, and hands back that entry's
 * key or nothing. The prompt is built from the entries, the model is asked on a separate thread,
 * and its reply is cleaned and matched against the keys, so wording of its own does not reach the
 * caller. The result is posted to the given scheduler on every path.
 */
#include "QUIBApp/Session/FactRouter.hpp"

#include <cstdlib>
#include <iostream>
#include <thread>

#include "QUIBApp/Session/ChatRouting.hpp"
#include "QUIBCore/Text.hpp"

namespace quib {

std::string FactRouter::instructions(const std::vector<FactEntry>& entries) {
    std::string text = "You match a question to one entry in a list. You never answer the question itself.\n\n"
                       "Each line below is an entry name, then what it is about:\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The break goes before each entry but the first, so the list ends without an empty line.
        // An entry with no hint is its key alone.
        if (i > 0) text += "\n";
        text += entries[i].key;
        if (!entries[i].hint.empty()) text += " \u2014 " + entries[i].hint;
    }
    text += "\n\nReply with EXACTLY ONE entry from that list, copied character for character, and nothing else. "
            "No punctuation, no explanation, no sentence.\n\n"
            "If one entry is about the same subject as the question, reply with that entry even if the question "
            "uses different words. Only if NO entry is about the question's subject, reply with the single word "
            "NONE.\n\n"
            "Never invent an entry that is not in the list. Never state a fact about a protein. Never give a "
            "number. Your entire reply is one entry name or NONE.";
    return text;
}

std::string FactRouter::cleaned(std::string_view reply) {
    const std::u32string points = text::decode(reply);
    std::size_t first = 0, last = points.size();
    while (first < last && text::isWhiteSpace(points[first])) ++first;
    while (last > first && text::isWhiteSpace(points[last - 1])) --last;
    const std::string trimmed = text::encode(std::u32string_view(points).substr(first, last - first));
    return std::string(text::trimmedOf(trimmed, "\"'`.,"));
}

void FactRouter::key(const std::string& question, const std::vector<FactEntry>& entries,
                     std::shared_ptr<const LanguageModel> model, std::shared_ptr<ModelMeter> meter,
                     std::shared_ptr<Scheduler> mainActor, Reply reply) {
    std::vector<std::string> keys;
    for (const FactEntry& entry : entries) keys.push_back(entry.key);
    // With nothing to choose from, no question or no usable model, the callback still gets its one
    // answer, posted as on the long path. The meter has not begun yet, so it needs no ended here.
    if (keys.empty() || question.empty() || !model || !model->isAvailable()) {
        mainActor->post([reply = std::move(reply)] { reply(std::nullopt); });
        return;
    }
    if (meter) meter->began();
    // The model may take seconds: it is asked on a thread of its own, which
    // holds everything it needs, and only posts back to the main actor.
    std::thread([question, keys = std::move(keys), text = instructions(entries), model = std::move(model),
                 meter = std::move(meter), mainActor, reply = std::move(reply)]() mutable {
        std::optional<std::string> answer;
        // An exception that left the thread's function would end the whole program.
        try {
            answer = model->respond(text, question);
        } catch (...) {
            answer.reset(); // a failed call is only no answer
        }
        std::optional<std::string> accepted;
        if (answer) {
            const std::string line = cleaned(*answer);
            // Shows the cleaned reply before it is matched, so one that accept turns down can
            // still be seen.
            if (std::getenv("QUIB_LLM_DEBUG")) std::cerr << "fact router raw: " << line << "\n";
            accepted = FactRouting::accept(line, keys);
        }
        mainActor->post([meter = std::move(meter), reply = std::move(reply), accepted = std::move(accepted)] {
            // Closes the began from before the thread started, also after a failed call, and does
            // so before the callback runs.
            if (meter) meter->ended();
            reply(accepted);
        });
    }).detach();
}

} // namespace quib
