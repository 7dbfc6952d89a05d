-- Makes the manual page halvic-input(5) from the chapter docs/input-format.md, so that the table of
-- what is stored for what is written and the warnings have one source: the chapter's title and the
-- lines under it become NAME, each section a section of the page named in capitals, links their
-- text; SEE ALSO ends the page.

local function Capitals(inlines)
  return pandoc.text.upper(pandoc.utils.stringify(inlines))
end

function Pandoc(doc)
  -- Left-aligned rather than justified: the tables' narrow cells cannot be justified.
  local blocks = {pandoc.RawBlock("man", ".ad l")}
  local seen_title, in_lead = false, false
  for _, block in ipairs(doc.blocks) do
    if block.t == "Header" and block.level == 1 and not seen_title then
      seen_title, in_lead = true, true
      blocks[#blocks + 1] = pandoc.Header(1, "NAME")
      blocks[#blocks + 1] = pandoc.Para(pandoc.Inlines(
        "halvic-input - the tagged text that halvic(1) and halvic-gui(1) convert"))
    elseif block.t == "Header" then
      in_lead = false
      blocks[#blocks + 1] = pandoc.Header(block.level - 1, Capitals(block.content))
    elseif not in_lead then
      blocks[#blocks + 1] = block
    end
  end
  blocks[#blocks + 1] = pandoc.Header(1, "SEE ALSO")
  blocks[#blocks + 1] = pandoc.Para(pandoc.Inlines("halvic(1), halvic-gui(1)"))
  doc.blocks = blocks
  return doc
end

function Link(link)
  return link.content
end

-- The columns' shares of the line, narrow for the tag and the yes or no, so that a table fits 80
-- columns.
local kWidths = {[2] = {0.20, 0.62}, [4] = {0.06, 0.22, 0.43, 0.11}}

function Table(table)
  local widths = kWidths[#table.colspecs]
  if widths then
    for i, column in ipairs(table.colspecs) do
      table.colspecs[i] = {column[1], widths[i]}
    end
  end
  return table
end

function Image()
  return {}
end
