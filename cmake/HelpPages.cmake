# Run by the build (cmake -P): makes the man page ruraze(1) and the bash
# completion of ruraze from the tool's own help texts (`ruraze help --json`),
# so that neither can drift from what the tool says.
# Expects TOOL, MAN_PAGE and COMPLETION (the files to write).
execute_process(COMMAND "${TOOL}" help --json OUTPUT_VARIABLE reference RESULT_VARIABLE status
                ERROR_VARIABLE problem)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} help --json: exit ${status}: ${problem}")
endif()

# Text for roff: backslashes and hyphens escaped (a hyphen would print as a
# dash that no shell takes for an option's), and a line that would start
# with a control character kept as text.
function(roff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A name of the completion's word lists; everything but letters, digits
# and hyphens is refused, since it would go into the shell script as is.
function(shell_word out text)
  if(NOT text MATCHES "^[-A-Za-z0-9_]+$")
    message(FATAL_ERROR "not a name the completion can hold: '${text}'")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(JSON version GET "${reference}" Version)
string(JSON summary GET "${reference}" Summary)
roff_text(summary_roff "${summary}")
roff_text(version_roff "${version}")

set(man ".\\\" Made by the build from `ruraze help --json`; edit the help texts, not this file.\n")
string(APPEND man ".TH RURAZE 1 \"\" \"ruraze ${version_roff}\" \"User Commands\"\n")
string(APPEND man ".SH NAME\nruraze \\- ${summary_roff}\n")
string(APPEND man ".SH SYNOPSIS\n.B ruraze\n.I COMMAND\n[\\fIOPTIONS\\fR]\n.br\n.B ruraze help\n[\\fICOMMAND\\fR]\n")
string(APPEND man ".br\n.B ruraze \\-\\-version\n[\\fILIBRARY\\fR]\n")
string(APPEND man ".SH DESCRIPTION\n${summary_roff}\n")
string(APPEND man ".SH COMMANDS\n")

set(command_names "")
set(completion_cases "")
string(JSON command_count LENGTH "${reference}" Commands)
math(EXPR last_command "${command_count} - 1")
foreach(c RANGE ${last_command})
  string(JSON name GET "${reference}" Commands ${c} Name)
  string(JSON command_summary GET "${reference}" Commands ${c} Summary)
  string(JSON usage GET "${reference}" Commands ${c} Usage)
  shell_word(name "${name}")
  list(APPEND command_names "${name}")
  roff_text(usage_roff "${usage}")
  roff_text(command_summary_roff "${command_summary}")
  string(APPEND man ".SS \"${usage_roff}\"\n${command_summary_roff}\n")

  set(option_words "")
  set(value_options "")
  set(choices_cases "")
  set(positional_choices "")
  foreach(group Positionals Options)
    string(JSON entry_count LENGTH "${reference}" Commands ${c} ${group})
    if(entry_count EQUAL 0)
      continue()
    endif()
    math(EXPR last_entry "${entry_count} - 1")
    foreach(e RANGE ${last_entry})
      string(JSON names_json GET "${reference}" Commands ${c} ${group} ${e} Names)
      string(JSON value GET "${reference}" Commands ${c} ${group} ${e} Value)
      string(JSON takes_value GET "${reference}" Commands ${c} ${group} ${e} TakesValue)
      string(JSON help GET "${reference}" Commands ${c} ${group} ${e} Help)
      string(JSON name_count LENGTH "${names_json}")
      math(EXPR last_name "${name_count} - 1")
      set(names "")
      foreach(n RANGE ${last_name})
        string(JSON option_name GET "${names_json}" ${n})
        list(APPEND names "${option_name}")
      endforeach()
      set(choices "")
      if(value MATCHES "{([^}]*)}")
        string(REPLACE "," ";" choices "${CMAKE_MATCH_1}")
      endif()
      list(JOIN names ", " names_text)
      roff_text(names_roff "${names_text}")
      roff_text(value_roff "${value}")
      roff_text(help_roff "${help}")
      if(value STREQUAL "")
        string(APPEND man ".TP\n.B ${names_roff}\n${help_roff}\n")
      else()
        string(APPEND man ".TP\n\\fB${names_roff}\\fR \\fI${value_roff}\\fR\n${help_roff}\n")
      endif()

      set(choice_words "")
      foreach(choice IN LISTS choices)
        shell_word(choice "${choice}")
        list(APPEND choice_words "${choice}")
      endforeach()
      list(JOIN choice_words " " choice_words)
      if(group STREQUAL "Positionals")
        list(APPEND positional_choices ${choices})
        continue()
      endif()
      foreach(option_name IN LISTS names)
        shell_word(option_name "${option_name}")
        list(APPEND option_words "${option_name}")
        if(takes_value)
          list(APPEND value_options "${option_name}")
        endif()
      endforeach()
      if(choice_words)
        list(JOIN names "|" pattern)
        string(APPEND choices_cases "                ${pattern}) words=\"${choice_words}\" ;;\n")
      endif()
    endforeach()
  endforeach()
  list(JOIN option_words " " option_words)
  list(JOIN value_options " " value_options)
  list(JOIN positional_choices " " positional_choices)
  string(APPEND completion_cases "        ${name})\n"
                                 "            options=\"${option_words}\"\n"
                                 "            takes_value=\" ${value_options} \"\n"
                                 "            arguments=\"${positional_choices}\"\n")
  if(choices_cases)
    string(APPEND completion_cases "            case \"$previous\" in\n${choices_cases}            esac\n")
  endif()
  string(APPEND completion_cases "            ;;\n")
endforeach()

string(JSON other_count LENGTH "${reference}" Others)
math(EXPR last_other "${other_count} - 1")
foreach(o RANGE ${last_other})
  string(JSON name GET "${reference}" Others ${o} Name)
  string(JSON other_summary GET "${reference}" Others ${o} Summary)
  roff_text(name_roff "ruraze ${name}")
  roff_text(other_summary_roff "${other_summary}")
  string(APPEND man ".SS \"${name_roff}\"\n${other_summary_roff}\n")
endforeach()
string(APPEND man ".SH SEE ALSO\nThe developer kit's README (devkit/README.md of the source tree) describes each command at length.\n")
file(WRITE "${MAN_PAGE}" "${man}")

list(JOIN command_names " " command_words)
file(WRITE "${COMPLETION}" "# bash completion of ruraze, made by the build from `ruraze help --json`.
_ruraze()
{
    local current=\"\${COMP_WORDS[COMP_CWORD]}\" previous=\"\${COMP_WORDS[COMP_CWORD-1]}\"
    local commands=\"${command_words}\"
    COMPREPLY=()
    if [ \"$COMP_CWORD\" -eq 1 ]; then
        mapfile -t COMPREPLY < <(compgen -W \"$commands help --version\" -- \"$current\")
        return
    fi
    local options=\"\" takes_value=\"\" arguments=\"\" words=\"\"
    case \"\${COMP_WORDS[1]}\" in
        help)
            if [ \"$COMP_CWORD\" -eq 2 ]; then
                mapfile -t COMPREPLY < <(compgen -W \"$commands\" -- \"$current\")
            fi
            return
            ;;
        --version|-V)
            mapfile -t COMPREPLY < <(compgen -f -- \"$current\")
            return
            ;;
${completion_cases}        *)
            return
            ;;
    esac
    if [ -n \"$words\" ]; then
        mapfile -t COMPREPLY < <(compgen -W \"$words\" -- \"$current\")
    elif [[ \"$takes_value\" == *\" $previous \"* ]]; then
        mapfile -t COMPREPLY < <(compgen -f -- \"$current\")
    elif [[ \"$current\" == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W \"$options\" -- \"$current\")
    else
        mapfile -t COMPREPLY < <(compgen -W \"$arguments\" -- \"$current\"; compgen -f -- \"$current\")
    fi
}
complete -F _ruraze ruraze
")
