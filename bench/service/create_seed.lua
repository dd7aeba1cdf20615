-- wrk: POST "/assets/create" with a new seed for every request, one fragment given as a string.
-- KIND=text (default): a sentence of prose, which the classifier finds is not code.
-- KIND=code: a short Python function, which also runs the language model.
local kind = os.getenv("KIND") or "text"
local count = 0
local application =
  '{"id":"app-1","name":"VS_CODE","version":"1.0.0","platform":"LINUX","onboarded":true,"privacy":"OPEN"}'

wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"

-- raw: the content, already escaped for a JSON string.
local function seed(raw)
  return '{"type":"SEEDED_ASSET","asset":{"application":' .. application ..
         ',"format":{"fragment":{"string":{"raw":"' .. raw .. '"}}}}}'
end

request = function()
  count = count + 1
  local raw
  if kind == "code" then
    raw = "def handler_" .. count .. "(event):\\n    return event.get('value', " .. count .. ")\\n"
  else
    raw = "Notes from meeting number " .. count ..
          ": the team agreed to move the review to Thursday afternoon and to send the agenda by email."
  end
  return wrk.format(nil, "/assets/create", nil, seed(raw))
end
