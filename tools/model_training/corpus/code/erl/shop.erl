-module(shop).
-export([total/1, cheapest/1, apply_discount/2, main/0]).

-type item() :: {Name :: string(), Price :: float(), Qty :: integer()}.

-spec total([item()]) -> float().
total(Items) ->
    lists:foldl(fun({_Name, Price, Qty}, Acc) -> Acc + Price * Qty end, 0.0, Items).

cheapest([]) -> undefined;
cheapest(Items) ->
    hd(lists:keysort(2, Items)).

apply_discount(Items, Percent) when Percent > 0, Percent < 100 ->
    [{N, P * (100 - Percent) / 100, Q} || {N, P, Q} <- Items];
apply_discount(Items, _) ->
    Items.

main() ->
    Items = [{"apple", 0.5, 10}, {"bread", 2.0, 1}],
    Total = total(apply_discount(Items, 10)),
    case cheapest(Items) of
        undefined -> io:format("empty~n");
        {Name, _, _} -> io:format("cheapest: ~s, total ~.2f~n", [Name, Total])
    end,
    Pid = self(),
    spawn(fun() -> Pid ! {done, Total} end),
    receive
        {done, T} -> {ok, T}
    after 1000 -> {error, timeout}
    end.
