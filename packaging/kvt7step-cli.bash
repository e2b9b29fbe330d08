# bash completion for kvt7step-cli                           -*- shell-script -*-

_kvt7step_cli() {
  local cur prev words cword split
  _init_completion -s || return

  case $prev in
    --contact)
      mapfile -t COMPREPLY < <(compgen -W 'no nc' -- "$cur")
      return ;;
    --code-page)
      mapfile -t COMPREPLY < <(compgen -W '936 single' -- "$cur")
      return ;;
    --progress)
      mapfile -t COMPREPLY < <(compgen -W 'auto none filter' -- "$cur")
      return ;;
    --port)
      mapfile -t COMPREPLY < <(compgen -W '1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16' -- "$cur")
      return ;;
    --start | --dwell | --suffix)
      return ;;
    -o | --output)
      _filedir
      return ;;
    --output-dir)
      _filedir -d
      return ;;
  esac
  $split && return

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '-o --output --in-place --suffix --output-dir
      --remove-steps --replace-steps --port --contact --start --dwell --code-page --progress
      -h --help --version' -- "$cur")
    return
  fi
  # Part programs carry any extension (.Tap, .Nc, .Ptp, .Txt, ...): every file.
  _filedir
} &&
  complete -F _kvt7step_cli kvt7step-cli
