# Makes the headers' comments Doxygen's: the comment that opens a header
# describes the file, a comment after code on its line (and the comment
# lines lined up below it) the member before it, and every other comment
# the declaration below it. Section banners ("/* ---- Tables ---- */") stay
# plain comments. The headers keep plain // and /* */ comments; Doxygen
# reads them through this.
NR == 1 && /^\/\/ / { print "/// @file"; opening = 1 }
NR == 1 && /^\/\* / { print "/** @file"; sub(/^\/\*/, " *") }
opening && !/^\/\// { opening = 0 }
{
  if (match($0, /^[[:space:]]*\/\//)) {
    indent = substr($0, 1, RLENGTH - 2)
    rest = substr($0, RLENGTH + 1)
    # A comment lined up under a member's own goes on with it.
    continued = trailing && RLENGTH - 1 == column
    if (rest !~ /^\//) $0 = indent (continued ? "///<" : "///") rest
    trailing = continued
  } else if (match($0, /^[[:space:]]*\/\* /) && $0 !~ /^[[:space:]]*\/\* --/) {
    $0 = substr($0, 1, RLENGTH - 1) "*" substr($0, RLENGTH)
    trailing = 0
  } else if (match($0, /[^[:space:]].*[^:\/]\/\/ /)) {
    # Code, then a comment: the member's own.
    column = index($0, "// ")
    $0 = substr($0, 1, column - 1) "///< " substr($0, column + 3)
    trailing = 1
  } else {
    trailing = 0
  }
  print
}
