-- Joins README.md and the manual's chapters (docs/manual-chapters) into one page: the README's
-- first heading is the page's title and its other headings come up a level, to stand beside the
-- chapters' titles; a link to a chapter, or to a heading in one, becomes a link within the page,
-- and a link to a document that the page does not hold becomes its text.

-- The anchor of a document's first heading, as the reader names it.
local function TitleAnchor(path)
  local file = io.open(path, "r")
  if not file then return nil end
  for line in file:lines() do
    if line:match("^# ") then
      file:close()
      local blocks = pandoc.read(line, "gfm").blocks
      return blocks[1] and blocks[1].identifier
    end
  end
  file:close()
  return nil
end

function Pandoc(doc)
  local blocks, anchors = {}, {}
  local title, in_readme = nil, true
  for _, block in ipairs(doc.blocks) do
    if block.t == "Header" and block.level == 1 and not title then
      title = block.content
    else
      if block.t == "Header" then
        if block.level == 1 then in_readme = false end
        if in_readme then block.level = block.level - 1 end
        anchors[block.identifier] = true
      end
      blocks[#blocks + 1] = block
    end
  end
  doc.meta.title = title
  doc.blocks = blocks

  local function Link(link)
    local target = link.target
    if target:match("^%a[%w+.-]*:") or target:match("^#") then return nil end
    local path, anchor = target:match("^([^#]*)#(.*)$")
    if not path then path = target end
    if not anchor or anchor == "" then
      local name = path:match("([^/]+)$")
      anchor = TitleAnchor(path:match("^docs/") and path or "docs/" .. name)
    end
    if anchor and anchors[anchor] then
      link.target = "#" .. anchor
      return link
    end
    return link.content
  end
  return pandoc.Pandoc(pandoc.walk_block(pandoc.Div(doc.blocks), {Link = Link}).content, doc.meta)
end
