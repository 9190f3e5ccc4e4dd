// The ehsi command line: runs the host substitute over the gauge module and shows what it shows.
// One CLI11 parser reads every subcommand's options and writes the help of each.
#include <CLI/CLI.hpp>

#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

#include "tools/commands.h"

namespace {

struct Command {
    const char* name;
    const char* summary;
    ehsi::tools::CommandRun (*add)(CLI::App* command);
};

constexpr Command Commands[] = {
    {.name = "render",
     .summary = "run a scenario and draw it: PNG frames, an animated preview,\n"
                "a contact sheet and a log of what the gauge shows",
     .add = ehsi::tools::AddRender},
    {.name = "serve",
     .summary = "the interactive bench page on this machine's loopback address",
     .add = ehsi::tools::AddServe},
    {.name = "chain",
     .summary = "run a few update passes of a fixed flight and print the element\n"
                "chain with what each callback returned",
     .add = ehsi::tools::AddChain},
};
constexpr size_t CommandCount = std::size(Commands);

// "ehsi render: --fps: takes ...": the message names the command whose options were refused, and
// a word that is no command is named as such (the parser would only say that one is required).
std::string FailureMessage(const CLI::App* app, const CLI::Error& error) {
    std::string who = app->get_name();
    for (const CLI::App* command : app->get_subcommands()) {
        who += " " + command->get_name();
    }
    std::string what = error.what();
    const std::vector<std::string> unread = app->remaining();
    if (app->get_subcommands().empty() && !unread.empty()) {
        const std::string& word = unread.front();
        what = (word.starts_with('-') ? "unknown option '" : "unknown command '") + word + "'";
    }
    return who + ": " + what + "\n" + "Run `" + who + " --help` for its options.\n";
}

// `ehsi help [COMMAND]`: the binary's help, or one command's.
void PrintHelp(const CLI::App& app, const std::string& topic) {
    // The binary's own help comes from the formatter: app.help() would explain the selected
    // subcommand, `help` itself.
    const std::string text = topic.empty() ? app.get_formatter()->make_help(
                                                 &app, app.get_name(), CLI::AppFormatMode::Normal)
                                           : app.get_subcommand(topic)->help(app.get_name());
    std::cout << text << (text.ends_with('\n') ? "" : "\n");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Runs the host substitute over the gauge module and shows what the gauge shows.",
                 "ehsi"};
    app.require_subcommand(1);
    app.failure_message(FailureMessage);
    ehsi::tools::CommandRun runs[CommandCount];
    std::vector<std::string> names;
    for (size_t i = 0; i < CommandCount; ++i) {
        runs[i] = Commands[i].add(app.add_subcommand(Commands[i].name, Commands[i].summary));
        names.push_back(Commands[i].name);
    }
    CLI::App* help =
        app.add_subcommand("help", "this text, or with COMMAND that command's options");
    std::string topic;
    help->add_option("COMMAND", topic, "the command to explain")->check(CLI::IsMember(names));
    // Set last: subcommands take their parent's footer when they are added.
    app.footer("`ehsi COMMAND --help` or `ehsi help COMMAND` explains a command's options.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : ehsi::tools::UsageError;
    }
    if (help->parsed()) {
        PrintHelp(app, topic);
        return 0;
    }
    for (size_t i = 0; i < CommandCount; ++i) {
        if (app.get_subcommand(Commands[i].name)->parsed()) {
            return runs[i]();
        }
    }
    return ehsi::tools::UsageError;
}
