-- wrk: POST "/assets/create" with a new seed for every request, one fragment given as a string.
-- KIND=text (default): a sentence of prose, which the classifier finds is not code.
-- KIND=code: a short Python function, which also runs the language model.
-- KIND=python: the same function, its REPEAT lines Python statements, so that the language model
-- finds Python (save suggestions compare stored code of the fragment's language).
-- REPEAT=N: N-1 more lines of random words and numbers after it (a longer snippet that does not
-- compress to almost nothing, as real ones do not; default none).
-- LIMIT=N with THREADS=T (wrk's -t, with one connection per thread, so a request is made only
-- once the one before it is answered): exactly N creations in all, shared among the threads; a
-- thread whose share is answered asks for health instead and stops at its answer. done() then
-- prints "created N". (wrk also calls request() once before the run, to check it: counting
-- answers rather than requests leaves that call out.)
local kind = os.getenv("KIND") or "text"
local limit = tonumber(os.getenv("LIMIT") or "")
local repeats = tonumber(os.getenv("REPEAT") or "1")
local count = 0
local application =
  '{"id":"app-1","name":"VS_CODE","version":"1.0.0","platform":"LINUX","onboarded":true,"privacy":"OPEN"}'

wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"

local threads = {}
function setup(thread)
  thread:set("thread_index", #threads)
  table.insert(threads, thread)
end

local share = nil
created = 0
function init(args)
  if limit then
    local t = tonumber(os.getenv("THREADS") or "1")
    share = math.floor(limit / t)
    if thread_index < limit % t then share = share + 1 end
  end
end

-- raw: the content, already escaped for a JSON string.
local function seed(raw)
  return '{"type":"SEEDED_ASSET","asset":{"application":' .. application ..
         ',"format":{"fragment":{"string":{"raw":"' .. raw .. '"}}}}}'
end

local words = {"alpha", "beta", "value", "count", "index", "result", "buffer", "return", "while", "total",
               "items", "name", "config", "update", "render", "parse", "token", "error", "cache", "stream"}
local function randomWord() return words[math.random(#words)] .. math.random(0, 99999) end
local function extraLines(n)
  local lines = {}
  for l = 1, n do
    if kind == "python" then
      lines[l] = "    " .. randomWord() .. " = " .. randomWord() .. " + event.get('" .. randomWord() .. "', " ..
                 math.random(0, 99999) .. ")"
    else
      local line = {}
      for w = 1, 8 do line[w] = randomWord() end
      lines[l] = table.concat(line, " ")
    end
  end
  return "\\n" .. table.concat(lines, "\\n")
end

request = function()
  if share and created >= share then return wrk.format("GET", "/.well-known/health") end
  count = count + 1
  local raw
  if kind == "code" or kind == "python" then
    raw = "def handler_" .. count .. "(event):\\n    return event.get('value', " .. count .. ")\\n"
  else
    raw = "Notes from meeting number " .. count ..
          ": the team agreed to move the review to Thursday afternoon and to send the agenda by email."
  end
  if repeats > 1 then raw = raw .. extraLines(repeats - 1) end
  return wrk.format(nil, "/assets/create", nil, seed(raw))
end

-- A creation's answer is the new asset (JSON with its formats); health's is not. Only a limited
-- run reads the answers: reading them costs the client time.
if limit then
  response = function(status, headers, body)
    if status == 200 and string.find(body, '"formats"', 1, true) then
      created = created + 1
    elseif created >= share then
      wrk.thread:stop()
    end
  end
end

function done(summary, latency, requests)
  if not limit then return end
  local total = 0
  for _, thread in ipairs(threads) do total = total + thread:get("created") end
  io.write(string.format("created %d\n", total))
end
