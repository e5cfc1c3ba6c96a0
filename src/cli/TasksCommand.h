/*
 * Declares the command named "tasks", whose run takes the arguments and shared Context and hands
 * work to private handlers, each taking the same argument list and Context, with pause also taking
 * a flag.
 */
#pragma once

#include "cli/Command.h"

namespace tavelin::cli {

// tavelin-cli tasks list|add|edit|pause|resume|remove|run|history ...
class TasksCommand final : public Command {
  public:
    std::string name() const override { return "tasks"; }
    std::string summary() const override;
    std::string usage() const override;
    int run(const std::vector<std::string>& args, Context& context) override;

  private:
    int list(const std::vector<std::string>& args, Context& context);
    int add(const std::vector<std::string>& args, Context& context);
    int remove(const std::vector<std::string>& args, Context& context);
    int edit(const std::vector<std::string>& args, Context& context);
    // No resume handler is declared, so the paused flag carries the state to set.
    int pause(const std::vector<std::string>& args, Context& context, bool paused);
    int history(const std::vector<std::string>& args, Context& context);
    int runTask(const std::vector<std::string>& args, Context& context);
};

} // namespace tavelin::cli
