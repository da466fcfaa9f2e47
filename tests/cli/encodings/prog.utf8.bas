' A program saved in UTF-16 and UTF-32 — its comments go, its text stays.
Dim greeting As String = "Grüße /' not a comment '/ ' nor this" ' a trailing comment
Print greeting: Print "日本語 ' 𝄞"  /' a block
   comment over lines, ☃ '/ : Print "end"
' a first-column comment, ß
  ' an indented one
x = 1 ' a line ending in LF alone
Print "done" ' Ω
