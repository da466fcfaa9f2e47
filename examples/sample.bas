/' inventory.bas
   A small stock-keeping program: reads items, prints a report.
   Build with the editor's own compiler. '/

#include "file.bi"   ' file helpers

Const MAX_ITEMS = 100          ' hard limit of the table
Const TITLE = "Stock report /' v2 '/"

Type Item
    name As String * 32     ' the article's name
    qty As Integer
    price As Double         /' per unit, '/ ' in euros
End Type

Dim Shared items(1 To MAX_ITEMS) As Item
Dim Shared count As Integer = 0

' Adds one item; returns its index or 0 when the table is full.
Function AddItem(ByVal n As String, ByVal q As Integer, ByVal p As Double) As Integer
    If count >= MAX_ITEMS Then Return 0   ' full
    count += 1
    items(count).name = n
    items(count).qty = q /' quantity on hand '/
    items(count).price = p
    Return count
End Function

Sub PrintReport()
    Print TITLE
    Print "Name's column"; Tab(34); "Qty"   ' an apostrophe inside a literal stays
    For i As Integer = 1 To count
        Print items(i).name; Tab(34); items(i).qty
    Next
    /' Totals are printed on their own line,
       after the table. '/
    Print "Total: "; count; " items ' not a comment"
End Sub

AddItem("Bolt /' M6 '/", 120, 0.05)
AddItem("Nut", 300, 0.02)   ' the cheapest
PrintReport()
' end of program
