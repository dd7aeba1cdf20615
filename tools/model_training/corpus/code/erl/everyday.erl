io:format("~s~n", [Name]).

io:format("Total: ~p~n", [Total]).

-module(shop).

-export([init/1, handle_call/3]).

Names = [ada, grace].

Doubled = [X * 2 || X <- List].

{ok, Bin} = file:read_file("notes.txt").

receive
    {From, ping} -> From ! pong
end.

Pid = spawn(fun() -> loop(0) end).

Pid ! {self(), hello}.

case Result of
    {ok, V} -> V;
    {error, R} -> exit(R)
end.

lists:foreach(fun(X) -> io:format("~p~n", [X]) end, Items).

Len = length(List).

-record(user, {name, age}).

gen_server:call(?MODULE, stop).

sum([]) -> 0;
sum([H | T]) -> H + sum(T).

Map = #{name => "Ada", age => 36}.

-include_lib("eunit/include/eunit.hrl").

ok.

start_link() -> gen_server:start_link({local, ?MODULE}, ?MODULE, [], []).
