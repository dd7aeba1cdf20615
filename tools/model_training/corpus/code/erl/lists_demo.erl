-module(lists_demo).
-export([sum/1, fact/1, qsort/1, ping/2, start/0]).

sum([]) -> 0;
sum([H | T]) -> H + sum(T).

fact(0) -> 1;
fact(N) when N > 0 -> N * fact(N - 1).

qsort([]) -> [];
qsort([Pivot | Rest]) ->
    qsort([X || X <- Rest, X < Pivot]) ++ [Pivot] ++ qsort([X || X <- Rest, X >= Pivot]).

ping(0, Pong) ->
    Pong ! finished,
    io:format("ping finished~n", []);
ping(N, Pong) ->
    Pong ! {ping, self()},
    receive
        pong -> io:format("Ping received pong~n", [])
    end,
    ping(N - 1, Pong).

pong() ->
    receive
        finished -> io:format("Pong finished~n", []);
        {ping, From} ->
            From ! pong,
            pong()
    after 5000 ->
        timeout
    end.

start() ->
    Pong = spawn(fun pong/0),
    spawn(?MODULE, ping, [3, Pong]),
    Atoms = [ok, error, {tuple, 1}, "string", <<"binary">>],
    lists:foreach(fun(A) -> io:format("~p~n", [A]) end, Atoms).
