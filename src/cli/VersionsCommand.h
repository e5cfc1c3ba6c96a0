/*
 * Declares the versions command, which lists the current copy and the kept versions of files in a
 * destination.
 */
#pragma once

#include "cli/Command.h"

namespace tavelin::cli {

// tavelin-cli versions
class VersionsCommand final : public Command {
  public:
    std::string name() const override { return "versions"; }
    std::string summary() const override;
    std::string usage() const override;
    int run(const std::vector<std::string>& args, Context& context) override;
};

} // namespace tavelin::cli
