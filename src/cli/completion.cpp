/*
 * Builds the bash completion script from the option tables. BashCompletion collects every settings
 * name into an array, one case branch for each option with values to offer, and each visible flag
 * with its short form. It then splices these into a fixed script. In that script,
 * _scalvo_batch_values filters a setting's values by prefix, ignoring case, and quotes them.
 * _scalvo_batch looks at the words before the cursor to choose between values after --set, setting
 * names, flags and file names.
 */
#include "cli/completion.h"

#include "cli/commandline.h"
#include "cli/suggest.h"
#include "job/batchcommand.h"
#include "job/jobsettings.h"

namespace scalvo {

namespace {

// The values the script offers for an option; a check takes true or false.
std::vector<std::string> OfferedValues(const TOptionInfo& option) {
  // A check offers true and false whatever Values holds. Empty entries are dropped, so an option
  // with only empty values gets no case branch.
  if (option.Kind == TOptionKind::Check) return {"true", "false"};
  std::vector<std::string> values;
  for (const std::string& v : option.Values)
    if (!v.empty()) values.push_back(v);
  return values;
}

}  // namespace

std::string BashCompletion() {
  std::string names, flags, cases;
  for (const TOptionInfo& o : JobSettings::Options()) {
    // Every option joins names, even one without values, so any setting name completes after
    // --set.
    names += " " + o.Name;
    const std::vector<std::string> values = OfferedValues(o);
    if (values.empty()) continue;
    // The label is the name passed through FoldCase; the script compares it against the setting
    // name lowered with "${1,,}".
    cases += "    " + FoldCase(o.Name) + ") values=(";
    for (std::size_t i = 0; i < values.size(); ++i)
      cases += (i ? " " : "") + ShellQuoted(values[i]);
    cases += ") ;;\n";
  }
  for (const CommandFlag& f : CommandFlags()) {
    if (f.hidden) continue;
    flags += " " + f.name + (f.shortName.empty() ? "" : " " + f.shortName);
  }

  // names and flags each begin with a space, which substr(1) removes. The three split cases come
  // before the plain --set case. When '=' breaks words, "--set q=5" arrives as --set, q, =, 5, so
  // a cur or prev of "=" finds the name two or three words back. Otherwise the name is cut from
  // cur itself. Each reply gets "=" or "name=" put back in front, because bash replaces the whole
  // current word.
  return "# bash completion for scalvo-batch; generated from the program's option tables.\n"
         "\n"
         "# Values of the setting named $1 (any letter case) that start with $2 (any letter\n"
         "# case), each quoted for the shell, in COMPREPLY.\n"
         "_scalvo_batch_values() {\n"
         "  local values=() v\n"
         "  case \"${1,,}\" in\n" +
         cases +
         "  esac\n"
         "  COMPREPLY=()\n"
         "  for v in \"${values[@]}\"; do\n"
         "    [[ ${v,,} == \"${2,,}\"* ]] && COMPREPLY+=(\"$(printf '%q' \"$v\")\")\n"
         "  done\n"
         "}\n"
         "\n"
         "_scalvo_batch() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "  local names=(" +
         names.substr(1) +
         ")\n"
         "  local n i\n"
         "  # Bash splits \"--set name=va\" into --set, name, =, va when \"=\" breaks words.\n"
         "  if [[ $cur == = && ${COMP_WORDS[COMP_CWORD-2]} == --set ]]; then\n"
         "    _scalvo_batch_values \"$prev\" \"\"\n"
         "    for i in \"${!COMPREPLY[@]}\"; do COMPREPLY[i]=\"=${COMPREPLY[i]}\"; done\n"
         "    return\n"
         "  fi\n"
         "  if [[ $prev == = && ${COMP_WORDS[COMP_CWORD-3]} == --set ]]; then\n"
         "    _scalvo_batch_values \"${COMP_WORDS[COMP_CWORD-2]}\" \"$cur\"\n"
         "    return\n"
         "  fi\n"
         "  if [[ $prev == --set && $cur == *=* ]]; then\n"
         "    _scalvo_batch_values \"${cur%%=*}\" \"${cur#*=}\"\n"
         "    for i in \"${!COMPREPLY[@]}\"; do COMPREPLY[i]=\"${cur%%=*}=${COMPREPLY[i]}\"; done\n"
         "    return\n"
         "  fi\n"
         "  if [[ $prev == --set ]]; then\n"
         "    COMPREPLY=()\n"
         "    for n in \"${names[@]}\"; do\n"
         "      [[ ${n,,} == \"${cur,,}\"* ]] && COMPREPLY+=(\"$n=\")\n"
         "    done\n"
         "    compopt -o nospace 2>/dev/null\n"
         "    return\n"
         "  fi\n"
         "  case $prev in\n"
         "    --shard|--files-from|--log|--profile|--write-profile) COMPREPLY=(); return ;;\n"
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W '" +
         flags.substr(1) +
         "' -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  COMPREPLY=()  # file names, through -o default\n"
         "}\n"
         "\n"
         "complete -o default -o bashdefault -F _scalvo_batch scalvo-batch\n";
}

}  // namespace scalvo
