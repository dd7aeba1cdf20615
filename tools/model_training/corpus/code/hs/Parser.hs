{-# LANGUAGE LambdaCase #-}
module Parser where

import Control.Applicative
import Data.Char (isDigit, isSpace)

newtype Parser a = Parser { runParser :: String -> Maybe (a, String) }

instance Functor Parser where
  fmap f (Parser p) = Parser $ \s -> case p s of
    Nothing -> Nothing
    Just (a, rest) -> Just (f a, rest)

instance Applicative Parser where
  pure x = Parser $ \s -> Just (x, s)
  Parser pf <*> Parser pa = Parser $ \s -> do
    (f, rest) <- pf s
    (a, rest') <- pa rest
    pure (f a, rest')

instance Alternative Parser where
  empty = Parser (const Nothing)
  Parser p <|> Parser q = Parser $ \s -> p s <|> q s

satisfy :: (Char -> Bool) -> Parser Char
satisfy pr = Parser $ \case
  (c:cs) | pr c -> Just (c, cs)
  _ -> Nothing

spaces :: Parser ()
spaces = () <$ many (satisfy isSpace)

number :: Parser Int
number = read <$> some (satisfy isDigit) <* spaces

data Expr = Num Int | Add Expr Expr deriving Show

expr :: Parser Expr
expr = foldl1 Add <$> ((:) <$> term <*> many (satisfy (== '+') *> spaces *> term))
  where term = Num <$> number
